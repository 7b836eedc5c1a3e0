// Driving a format plug-in the way the streaming server does: open, media headers, media
// properties of stream 0, content, then packets until the plug-in returns none, close.
#ifndef PLUGHOST_FORMAT_HOST_H
#define PLUGHOST_FORMAT_HOST_H

#include <stdint.h>

#include <string>
#include <vector>

#include "format_plugin.h"
#include "plugin_loader.h"

struct FormatPluginApi {
  LXFile_Open_fn open;
  LXFile_Close_fn close;
  LXFile_ReadContent_fn read_content;
  LXFile_NumMediaHeaders_fn num_media_headers;
  LXFile_ReadMediaProperties_fn read_media_properties;
  LXFile_ReadPacket_fn read_packet;
  LXFile_ReadFree_fn read_free;
};

// Binds the LXFile family. False with the missing names in *missing.
bool format_api_bind(PluginLibrary* lib, FormatPluginApi* api, std::string* missing);

struct StreamPacket {
  PacketDescription desc;
  std::vector<unsigned char> bytes;
};

// What one run over a file gave. The texts of the properties are copied out of the
// plug-in's record, so the result outlives the handle.
struct StreamResult {
  bool opened = false;
  int media_headers = 0;
  bool has_properties = false;
  MediaProperties properties{};  // pointers cleared; texts below
  uint32_t properties_size = 0;  // the size the call reported
  std::string stream_name, mime_type;
  bool has_content = false;
  std::vector<StreamPacket> packets;
  std::string diagnostics;  // what the plug-in wrote to standard error
};

// Runs the calling order over path and fills *out. Returns true when the file opened, had
// its one media header and the plug-in printed no diagnostic.
bool format_stream(const FormatPluginApi& api, const char* path, StreamResult* out);

#endif
