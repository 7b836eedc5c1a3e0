// Driving a format plug-in through its exported family.
#include "format_host.h"

#include "stderr_capture.h"

namespace {

// A null text yields an empty string rather than being read.
std::string CopyText(const char* text, size_t length) {
  return text != nullptr ? std::string(text, length) : std::string();
}

// Copies the numbers of the plug-in's record and, separately, its texts, so the result no longer
// depends on the plug-in's memory.
void CopyProperties(const MediaProperties* m, uint32_t size, StreamResult* out) {
  out->has_properties = true;
  out->properties = *m;
  out->properties_size = size;
  out->stream_name = CopyText(m->stream_name, m->stream_name_length);
  out->mime_type = CopyText(m->mime_type, m->mime_type_length);
  // The texts now live in stream_name and mime_type; the pointers are cleared because they would
  // still refer into the plug-in's record after the handle is closed.
  out->properties.stream_name = nullptr;
  out->properties.mime_type = nullptr;
  out->properties.type_specific_data = nullptr;
}

// Pulls packets until the plug-in hands back none, copying each one before it is released.
void ReadPackets(const FormatPluginApi& api, TextFileInfo* h, StreamResult* out) {
  for (;;) {
    StreamPacket p{};
    uint32_t length = 0;
    unsigned char* bytes = api.read_packet(h, &p.desc, &length);
    // A null return ends the loop, and length is then not read.
    if (bytes == nullptr) break;
    p.bytes.assign(bytes, bytes + length);  // valid only until the next call
    // The packet is released only after its bytes have been copied.
    api.read_free(h);
    out->packets.push_back(std::move(p));
  }
}

}  // namespace

bool format_api_bind(PluginLibrary* lib, FormatPluginApi* api, std::string* missing) {
  // Slots start null. The casts below run even when binding fails, so the caller must check the
  // return before using api.
  void* slots[7] = {};
  const PluginSymbol table[] = {
      {"LXFile_Open", &slots[0]},
      {"LXFile_Close", &slots[1]},
      {"LXFile_ReadContent", &slots[2]},
      {"LXFile_NumMediaHeaders", &slots[3]},
      {"LXFile_ReadMediaProperties", &slots[4]},
      {"LXFile_ReadPacket", &slots[5]},
      {"LXFile_ReadFree", &slots[6]},
  };
  bool ok = plugin_bind(lib, table, sizeof table / sizeof table[0], missing);
  api->open = reinterpret_cast<LXFile_Open_fn>(slots[0]);
  api->close = reinterpret_cast<LXFile_Close_fn>(slots[1]);
  api->read_content = reinterpret_cast<LXFile_ReadContent_fn>(slots[2]);
  api->num_media_headers = reinterpret_cast<LXFile_NumMediaHeaders_fn>(slots[3]);
  api->read_media_properties = reinterpret_cast<LXFile_ReadMediaProperties_fn>(slots[4]);
  api->read_packet = reinterpret_cast<LXFile_ReadPacket_fn>(slots[5]);
  api->read_free = reinterpret_cast<LXFile_ReadFree_fn>(slots[6]);
  return ok;
}

bool format_stream(const FormatPluginApi& api, const char* path, StreamResult* out) {
  StderrCapture capture;
  // Standard error is captured around the whole exchange with the plug-in, so anything it prints
  // ends up in out->diagnostics. If capture cannot start, diagnostics stay empty and cannot fail
  // the run.
  bool capturing = stderr_capture_begin(&capture);
  TextFileInfo* h = api.open(path);
  out->opened = h != nullptr;
  if (h != nullptr) {
    out->media_headers = api.num_media_headers(h);
    uint32_t size = 0;
    // Only the properties of stream 0 are asked for.
    if (MediaProperties* m = api.read_media_properties(h, 0, &size)) CopyProperties(m, size, out);
    out->has_content = api.read_content(h) != nullptr;
    ReadPackets(api, h, out);
    api.close(h);
  }
  if (capturing) out->diagnostics = stderr_capture_end(&capture);
  // A run counts as good only with one media header, properties present and nothing written to
  // standard error. Content and the packet count do not matter.
  return out->opened && out->media_headers == 1 && out->has_properties && out->diagnostics.empty();
}
