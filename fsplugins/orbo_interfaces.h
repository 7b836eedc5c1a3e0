// The interfaces between the server and its page plug-ins.
//
// Each interface is an abstract class of pure virtual operations in a fixed slot order (slot 1
// is QueryInterface), without a virtual destructor, so that any host and any plug-in built with
// the Itanium C++ ABI agree on the tables. Results are 0 for success or an ORBO_E_ code;
// AddRef and Release return the new reference count. An object is never deleted through an
// interface: its last Release destroys it.
#ifndef FSPLUGINS_ORBO_INTERFACES_H
#define FSPLUGINS_ORBO_INTERFACES_H

#include <cstdint>

#include "orbo_guid.h"

class IUnknown {
 public:
  // Stores a pointer to the interface `iid` of this object in *out, with a reference added,
  // and returns 0; or stores null and returns ORBO_E_NOINTERFACE.
  virtual int32_t QueryInterface(const _GUID& iid, void** out) = 0;  // slot 1
  virtual uint32_t AddRef() = 0;                                     // slot 2
  virtual uint32_t Release() = 0;                                    // slot 3

 protected:
  ~IUnknown() = default;
};

class IOrboValues;
class IOrboBuffer;

// ---- Implemented by the plug-ins ----

class IOrboPlugin : public IUnknown {
 public:
  // Sets a flag (0), the description ("title$HTML sentence"), the copyright line, the
  // address of the maker's web site and the plug-in version. The strings stay owned by
  // the plug-in and live as long as the loaded module.
  virtual int32_t GetPluginInfo(int& flag, const char*& description, const char*& copyright,
                                const char*& more_info_url, unsigned long& version) = 0;  // 4
  // Takes the host context, from which the plug-in asks for the class factory and the
  // information control. Returns ORBO_E_FAIL when either is missing.
  virtual int32_t InitPlugin(IUnknown* context) = 0;  // 5

 protected:
  ~IOrboPlugin() = default;
};

class IOrboSimpleFileSystem : public IUnknown {
 public:
  // Sets the short name under which the host serves the plug-in's paths; `other` is null.
  virtual int32_t GetFileSystemInfo(const char*& short_name, const char*& other) = 0;  // 4
  virtual int32_t InitFileSystem(IOrboValues* options) = 0;                            // 5
  // Builds the content of `path` (relative, no leading slash) in a new host buffer stored
  // in `out`; the caller releases that buffer.
  virtual int32_t Read(const char* path, IOrboBuffer*& out) = 0;   // 6
  virtual int32_t Write(const char* path, IOrboBuffer* data) = 0;  // 7

 protected:
  ~IOrboSimpleFileSystem() = default;
};

// ---- Implemented by the host ----

class IOrboCommonClassFactory : public IUnknown {
 public:
  // Creates a new host object offering `iid`, stores it in *out with a count of 1 and
  // returns 0; otherwise stores null and returns a failure code.
  virtual int32_t CreateInstance(const _GUID& iid, void** out) = 0;  // 4

 protected:
  ~IOrboCommonClassFactory() = default;
};

// A byte area owned by the host. The plug-ins read GetBuffer() as a NUL-terminated string, so
// a host keeps a NUL after the bytes it stores.
class IOrboBuffer : public IUnknown {
 public:
  virtual int32_t Get(unsigned char*& data, unsigned long& size) = 0;  // 4
  // Stores a copy of `size` bytes from `data`.
  virtual int32_t Set(const unsigned char* data, unsigned long size) = 0;  // 5
  virtual int32_t SetSize(unsigned long size) = 0;                         // 6
  virtual unsigned long GetSize() = 0;                                     // 7
  virtual unsigned char* GetBuffer() = 0;                                  // 8

 protected:
  ~IOrboBuffer() = default;
};

// The server's state and its shutdown. String results come back as new host buffers that the
// caller releases.
class IOrboSimpleInformationControl : public IUnknown {
 public:
  virtual int32_t GetStartTime(unsigned long& start) = 0;  // 4
  virtual int32_t GetUpTime(unsigned long& seconds) = 0;   // 5
  virtual int32_t VersionString(IOrboBuffer*& text) = 0;   // 6
  virtual int32_t PlatformString(IOrboBuffer*& text) = 0;  // 7
  virtual int32_t GetServerIP(IOrboBuffer*& text) = 0;     // 8
  // Four counters; the second is the player count, the fourth the players' bandwidth in
  // Kbps.
  virtual int32_t GetConnInfo(unsigned long& clients, unsigned long& players,
                              unsigned long& clients_kbps, unsigned long& players_kbps) = 0;  // 9
  virtual int32_t ShutdownServer() = 0;                                                       // 10

 protected:
  ~IOrboSimpleInformationControl() = default;
};

// Named numeric options handed to InitFileSystem.
class IOrboValues : public IUnknown {
 public:
  virtual int32_t GetPropertyULONG32(const char* name, unsigned long& value) = 0;  // 4
  virtual int32_t SetPropertyULONG32(const char* name, unsigned long value) = 0;   // 5

 protected:
  ~IOrboValues() = default;
};

#endif
