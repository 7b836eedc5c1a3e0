// The component model as both page plug-ins show it to a host: exports, interface queries,
// reference counts, the start-up handshake, the plug-in information, Write.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <ostream>

#include "fake_host.h"
#include "plugin_module.h"

namespace {

// One module under test: the library name it loads from, and the short name and full description
// its plug-in must report.
struct PluginCase {
  const char* module;
  const char* short_name;
  const char* description;
};

// Lets gtest print a parameter as its module name instead of as raw bytes.
void PrintTo(const PluginCase& c, std::ostream* out) { *out << c.module; }

// Each entry runs the whole PluginInterface suite once.
const PluginCase kPlugins[] = {
    {"monweb", "qk-stat-fs",
     "Server Status and Control$The <A HREF=.qk-stat-fs/index.html>Server Status and "
     "Control</A> page displays the information about the current operating state, version "
     "number, and platform.  This interface also allows you to shut down the server."},
    {"demoweb", "qk-test-fs",
     "Test OndraServer$Play <A HREF=.qk-test-fs/index.html>sample content</A> to test your "
     "server."},
};

struct IdCase {
  const char* name;
  _GUID value;
};

// Every identifier each module must export under this name, paired with the value this test build
// holds for it.
const IdCase kIds[] = {
    {"IID_IUnknown", orbo_id::kIUnknown},
    {"IID_IMalloc", orbo_id::kIMalloc},
    {"IID_IOrboCommonClassFactory", orbo_id::kIOrboCommonClassFactory},
    {"IID_IOrboStatistics", orbo_id::kIOrboStatistics},
    {"IID_IOrboRegistryID", orbo_id::kIOrboRegistryID},
    {"IID_IOrboServerFork", orbo_id::kIOrboServerFork},
    {"IID_IOrboPlugin", orbo_id::kIOrboPlugin},
    {"IID_IOrboPluginEnumerator", orbo_id::kIOrboPluginEnumerator},
    {"IID_IOrboPluginGroupEnumerator", orbo_id::kIOrboPluginGroupEnumerator},
    {"IID_IOrboBuffer", orbo_id::kIOrboBuffer},
    {"IID_IOrboPacket", orbo_id::kIOrboPacket},
    {"IID_IOrboValues", orbo_id::kIOrboValues},
    {"IID_IOrboPPVDatabase", orbo_id::kIOrboPPVDatabase},
    {"IID_IOrboSimpleFileSystem", orbo_id::kIOrboSimpleFileSystem},
    {"IID_IOrboSimpleInformationControl", orbo_id::kIOrboSimpleInformationControl},
};

// The table slot (1 = first) a virtual operation occupies, read from its member pointer as the
// Itanium C++ ABI lays it out: on x86 the pointer field holds the table offset plus 1, on ARM
// the pointer field holds the offset and the adjustment's low bit marks a virtual operation.
template <class C, class F>
long Slot(F C::*operation) {
  // The two-word Itanium member-function pointer: a function pointer or table offset, then a
  // this-adjustment.
  struct Representation {
    uintptr_t ptr;
    ptrdiff_t adj;
  } r;
  // Stops compilation on an ABI whose member pointers are not two words, instead of reading the
  // wrong bytes.
  static_assert(sizeof(operation) == sizeof(r), "Itanium member pointer");
  std::memcpy(&r, &operation, sizeof r);
#if defined(__arm__) || defined(__aarch64__)
  // On ARM the offset is in bytes: on a 64-bit target an offset of 16 gives 16/8+1 = 3. A
  // non-virtual operation gives -1, which matches no expected slot.
  return (r.adj & 1) ? (long)(r.ptr / sizeof(void*)) + 1 : -1;
#else
  // On x86-64 the third slot has offset 16, stored as 17: (17-1)/8+1 = 3.
  return (r.ptr & 1) ? (long)((r.ptr - 1) / sizeof(void*)) + 1 : -1;
#endif
}

// Every host and plug-in depends on these numbers; a reordered or inserted operation (or a
// virtual destructor) would still pass every other test here while breaking a real host.
TEST(InterfaceLayout, OperationsKeepTheirSlots) {
  struct Case {
    const char* name;
    long slot;
    long expected;
  };
  // Derived interfaces start at 4 because slots 1 to 3 hold the inherited IUnknown operations, as
  // the IOrboPlugin::QueryInterface row checks.
  const Case kCases[] = {
      {"IUnknown::QueryInterface", Slot(&IUnknown::QueryInterface), 1},
      {"IUnknown::AddRef", Slot(&IUnknown::AddRef), 2},
      {"IUnknown::Release", Slot(&IUnknown::Release), 3},
      {"IOrboPlugin::QueryInterface", Slot(&IOrboPlugin::QueryInterface), 1},
      {"IOrboPlugin::GetPluginInfo", Slot(&IOrboPlugin::GetPluginInfo), 4},
      {"IOrboPlugin::InitPlugin", Slot(&IOrboPlugin::InitPlugin), 5},
      {"IOrboSimpleFileSystem::GetFileSystemInfo", Slot(&IOrboSimpleFileSystem::GetFileSystemInfo),
       4},
      {"IOrboSimpleFileSystem::InitFileSystem", Slot(&IOrboSimpleFileSystem::InitFileSystem), 5},
      {"IOrboSimpleFileSystem::Read", Slot(&IOrboSimpleFileSystem::Read), 6},
      {"IOrboSimpleFileSystem::Write", Slot(&IOrboSimpleFileSystem::Write), 7},
      {"IOrboCommonClassFactory::CreateInstance", Slot(&IOrboCommonClassFactory::CreateInstance),
       4},
      {"IOrboBuffer::Release", Slot(&IOrboBuffer::Release), 3},
      {"IOrboBuffer::Get", Slot(&IOrboBuffer::Get), 4},
      {"IOrboBuffer::Set", Slot(&IOrboBuffer::Set), 5},
      {"IOrboBuffer::SetSize", Slot(&IOrboBuffer::SetSize), 6},
      {"IOrboBuffer::GetSize", Slot(&IOrboBuffer::GetSize), 7},
      {"IOrboBuffer::GetBuffer", Slot(&IOrboBuffer::GetBuffer), 8},
      {"GetStartTime", Slot(&IOrboSimpleInformationControl::GetStartTime), 4},
      {"GetUpTime", Slot(&IOrboSimpleInformationControl::GetUpTime), 5},
      {"VersionString", Slot(&IOrboSimpleInformationControl::VersionString), 6},
      {"PlatformString", Slot(&IOrboSimpleInformationControl::PlatformString), 7},
      {"GetServerIP", Slot(&IOrboSimpleInformationControl::GetServerIP), 8},
      {"GetConnInfo", Slot(&IOrboSimpleInformationControl::GetConnInfo), 9},
      {"ShutdownServer", Slot(&IOrboSimpleInformationControl::ShutdownServer), 10},
      {"IOrboValues::GetPropertyULONG32", Slot(&IOrboValues::GetPropertyULONG32), 4},
      {"IOrboValues::SetPropertyULONG32", Slot(&IOrboValues::SetPropertyULONG32), 5},
  };
  // EXPECT rather than ASSERT, so every misplaced operation is reported and not only the first.
  for (const Case& c : kCases) EXPECT_EQ(c.slot, c.expected) << c.name;
}

class PluginInterface : public ::testing::TestWithParam<PluginCase> {
 protected:
  // The module is opened again for each test, next to a fresh FakeHost.
  PluginInterface() : module(GetParam().module) {}
  // A module that fails to load stops the test with the loader's message instead of crashing later
  // on a null handle.
  void SetUp() override { ASSERT_TRUE(module.ok()) << module.error(); }

  PluginModule module;
  FakeHost host;
};

TEST_P(PluginInterface, ExportsTheIdentifiersAndEntryPoints) {
#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  // One identifier written out byte by byte, to pin the layout and the byte order.
  const unsigned char kFileSystemBytes[16] = {0x00, 0x1E, 0x00, 0x00, 0x01, 0x09, 0xD1, 0x11,
                                              0x8B, 0x06, 0x00, 0xA0, 0x24, 0x40, 0x6D, 0x59};
  const void* fs_id = module.symbol("IID_IOrboSimpleFileSystem");
  ASSERT_NE(fs_id, nullptr);
  // Compiled only where the host is little-endian, because the table is written in that byte
  // order.
  EXPECT_EQ(std::memcmp(fs_id, kFileSystemBytes, 16), 0);
#endif
  // Each exported identifier is compared by value, so a symbol that is present but holds the wrong
  // value still fails.
  for (const IdCase& id : kIds) {
    const _GUID* exported = (const _GUID*)module.symbol(id.name);
    ASSERT_NE(exported, nullptr) << id.name;
    EXPECT_TRUE(orbo_same_id(*exported, id.value)) << id.name;
  }
  EXPECT_NE(module.symbol("OrboCreateInstance"), nullptr);
  typedef int32_t (*ShutdownFn)();
  ShutdownFn shutdown = (ShutdownFn)module.symbol("OrboShutdown");
  ASSERT_NE(shutdown, nullptr);
  // The module's shutdown entry is called with no object alive and must report success.
  EXPECT_EQ(shutdown(), ORBO_OK);
}

TEST_P(PluginInterface, CreateGivesOneReferenceAndLastReleaseDestroys) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(module.Create(&unknown), ORBO_OK);
  ASSERT_NE(unknown, nullptr);
  // 2 here shows that Create left exactly one reference.
  EXPECT_EQ(unknown->AddRef(), 2u);
  EXPECT_EQ(unknown->Release(), 1u);
  // The object frees itself here; the sanitizer build reports a leak otherwise.
  EXPECT_EQ(unknown->Release(), 0u);
}

TEST_P(PluginInterface, QueryInterfaceGivesTheTwoViewsOfOneObject) {
  // Without the handshake the plug-in takes no host references, so the counts below come only from
  // the test's own queries.
  LoadedPlugin p(module, host, false);
  ASSERT_NE(p.plugin, nullptr);
  ASSERT_NE(p.fs, nullptr);
  // The test holds two references: the created one and the file-system view.
  struct Case {
    const char* name;
    _GUID iid;
    void* view;
  };
  const Case kFound[] = {
      {"IUnknown", orbo_id::kIUnknown, static_cast<IOrboPlugin*>(p.plugin)},
      {"IOrboPlugin", orbo_id::kIOrboPlugin, static_cast<IOrboPlugin*>(p.plugin)},
      {"IOrboSimpleFileSystem", orbo_id::kIOrboSimpleFileSystem, p.fs},
  };
  // The two views are different subobjects of one object, so their addresses differ.
  EXPECT_NE((void*)p.plugin, (void*)p.fs);
  for (const Case& c : kFound) {
    void* out = nullptr;
    EXPECT_EQ(p.plugin->QueryInterface(c.iid, &out), ORBO_OK) << c.name;
    EXPECT_EQ(out, c.view) << c.name;
    // The query added one reference to the shared count; the file-system view sees it.
    EXPECT_EQ(p.fs->AddRef(), 4u) << c.name;
    // These two Releases bring the count from 4 back to 2, the references held before the loop, so
    // each case starts from the same count.
    EXPECT_EQ(p.fs->Release(), 3u) << c.name;
    EXPECT_EQ(p.plugin->Release(), 2u) << c.name;
  }
  const Case kRefused[] = {
      {"IMalloc", orbo_id::kIMalloc, nullptr},
      {"IOrboBuffer", orbo_id::kIOrboBuffer, nullptr},
      {"IOrboSimpleInformationControl", orbo_id::kIOrboSimpleInformationControl, nullptr},
      {"IOrboValues", orbo_id::kIOrboValues, nullptr},
  };
  for (const Case& c : kRefused) {
    // Seeded with a non-null value so that a refusal that leaves out unchanged is caught: it must
    // write null.
    void* out = &host;
    EXPECT_EQ(p.fs->QueryInterface(c.iid, &out), ORBO_E_NOINTERFACE) << c.name;
    EXPECT_EQ(out, nullptr) << c.name;
  }
  // 3 is one above the 2 held before the refusals.
  EXPECT_EQ(p.plugin->AddRef(), 3u);  // refusals left the count alone
  EXPECT_EQ(p.plugin->Release(), 2u);
}

TEST_P(PluginInterface, ReleaseThroughTheFileSystemViewKeepsTheObject) {
  IUnknown* unknown = nullptr;
  ASSERT_EQ(module.Create(&unknown), ORBO_OK);
  IOrboSimpleFileSystem* fs = nullptr;
  ASSERT_EQ(unknown->QueryInterface(orbo_id::kIOrboSimpleFileSystem, (void**)&fs), ORBO_OK);
  // 1 is the reference from Create, so the object must still answer through the file-system view.
  EXPECT_EQ(fs->Release(), 1u);
  const char* name = nullptr;
  // Seeded with a non-null value to see GetFileSystemInfo write null.
  const char* other = "x";
  EXPECT_EQ(fs->GetFileSystemInfo(name, other), ORBO_OK);  // still alive
  EXPECT_STREQ(name, GetParam().short_name);
  EXPECT_EQ(other, nullptr);
  EXPECT_EQ(unknown->Release(), 0u);
}

TEST_P(PluginInterface, PluginInfo) {
  LoadedPlugin p(module, host, false);
  int flag = -1;
  const char* description = nullptr;
  const char* copyright = nullptr;
  const char* url = nullptr;
  unsigned long version = 0;
  ASSERT_EQ(p.plugin->GetPluginInfo(flag, description, copyright, url, version), ORBO_OK);
  EXPECT_EQ(flag, 0);
  EXPECT_STREQ(description, GetParam().description);
  ASSERT_NE(copyright, nullptr);
  EXPECT_GT(std::strlen(copyright), 0u);
  ASSERT_NE(url, nullptr);
  // Only the leading http is checked; the rest of the link is not pinned.
  EXPECT_EQ(std::strncmp(url, "http", 4), 0) << url;
  EXPECT_EQ(version, 0x50000048ul);
  // Null options are accepted, since InitFileSystem ignores them.
  EXPECT_EQ(p.fs->InitFileSystem(nullptr), ORBO_OK);
}

TEST_P(PluginInterface, InitPluginNeedsTheFactoryAndTheInformationControl) {
  struct Case {
    const char* name;
    bool factory;
    bool info;
    int32_t result;
    std::vector<std::string> queries;
  };
  // queries lists, in order, which interfaces the host was asked for; a refused factory must end
  // the handshake before the information control is requested.
  const Case kCases[] = {
      {"both offered", true, true, ORBO_OK, {"factory", "info"}},
      {"no factory: info never asked", false, true, ORBO_E_FAIL, {"factory"}},
      {"no information control", true, false, ORBO_E_FAIL, {"factory", "info"}},
      {"neither", false, false, ORBO_E_FAIL, {"factory"}},
  };
  for (const Case& c : kCases) {
    // A fresh host for each case, so its offers and recorded queries do not carry into the next
    // case.
    FakeHost fresh;
    fresh.offer_factory = c.factory;
    fresh.offer_info = c.info;
    LoadedPlugin p(module, fresh);
    EXPECT_EQ(p.init_result, c.result) << c.name;
    EXPECT_EQ(fresh.queries, c.queries) << c.name;
  }
}

// The plug-in gives back every reference it takes on the host, and one whose handshake
// failed holds none and serves nothing.
TEST_P(PluginInterface, HostReferencesAreGivenBack) {
  struct Case {
    const char* name;
    bool factory;
    bool info;
    int held;  // references on the host after InitPlugin
  };
  // held is 2 when both are offered, one reference per interface; a failed handshake must also
  // give back the factory it already took, leaving 0.
  const Case kCases[] = {
      {"both offered", true, true, 2},
      {"no information control", true, false, 0},
      {"no factory", false, true, 0},
  };
  for (const Case& c : kCases) {
    FakeHost fresh;
    fresh.offer_factory = c.factory;
    fresh.offer_info = c.info;
    {
      LoadedPlugin p(module, fresh);
      EXPECT_EQ(fresh.references(), c.held) << c.name;
      int32_t rc = 0;
      std::string page = p.Read("index.html", &rc);
      // Without host references the plug-in cannot get a buffer, so Read fails and returns no
      // page.
      EXPECT_EQ(rc, c.held > 0 ? ORBO_OK : ORBO_E_FAIL) << c.name;
      EXPECT_EQ(page.empty(), c.held == 0) << c.name;
      // A second handshake gives back what the first took.
      p.plugin->InitPlugin(fresh.context());
      EXPECT_EQ(fresh.references(), c.held) << c.name;
    }
    // Once the plug-in is gone, no reference on the host and no buffer or value collection made by
    // it may remain.
    EXPECT_EQ(fresh.references(), 0) << c.name;
    EXPECT_EQ(fresh.live_objects(), 0) << c.name;
  }
}

TEST_P(PluginInterface, WriteIsRefusedAndWritesNothing) {
  LoadedPlugin p(module, host);
  // NewBuffer gives a buffer with one reference, which the test releases below.
  HostBuffer* data = host.NewBuffer();
  const std::string page = "<HTML>new page</HTML>";
  data->Set(reinterpret_cast<const unsigned char*>(page.data()), page.size());
  EXPECT_EQ(p.fs->Write("index.html", data), ORBO_E_NOTIMPL);
  // One Set call and unchanged bytes show that Write neither filled nor altered the buffer.
  EXPECT_EQ(data->set_calls(), 1);  // only the test's own
  EXPECT_EQ(data->bytes(), page);
  data->Release();
  // Write must not reach the host's shutdown either.
  EXPECT_EQ(host.shutdown_calls(), 0);
}

TEST_P(PluginInterface, ReadWithoutAHostBufferFails) {
  // The handshake still succeeds; only the later buffer request fails.
  host.factory_fails = true;
  LoadedPlugin p(module, host);
  ASSERT_EQ(p.init_result, ORBO_OK);
  // Seeded with a non-null value so that the plug-in must clear it on failure.
  IOrboBuffer* out = (IOrboBuffer*)&host;
  EXPECT_EQ(p.fs->Read("index.html", out), ORBO_E_FAIL);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(host.live_objects(), 0);  // the string buffers of the host were released too
}

TEST_P(PluginInterface, ReadBeforeInitPluginFails) {
  // With no handshake there is no class factory, and SendPage answers E_FAIL without making a
  // buffer.
  LoadedPlugin p(module, host, false);
  int32_t rc = 0;
  EXPECT_EQ(p.Read("index.html", &rc), "");
  EXPECT_EQ(rc, ORBO_E_FAIL);
  EXPECT_EQ(host.live_objects(), 0);
}

// Names each instance after its module, so a failure shows which plug-in it came from.
INSTANTIATE_TEST_SUITE_P(PagePlugins, PluginInterface, ::testing::ValuesIn(kPlugins),
                         [](const ::testing::TestParamInfo<PluginCase>& info) {
                           return std::string(info.param.module);
                         });

}  // namespace
