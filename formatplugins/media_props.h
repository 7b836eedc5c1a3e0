// The media-properties record a format plug-in hands its host.
//
// Serialised layout the size field counts: object id 4, size 4, object version 2, stream
// number 2, seven 4-byte numbers (bit rates, packet sizes, start, preroll, duration), stream
// name length 1 + name, MIME type length 1 + type, type-specific length 4 + data.
#ifndef FORMATPLUGINS_MEDIA_PROPS_H
#define FORMATPLUGINS_MEDIA_PROPS_H

#include <stdint.h>

#include "format_plugin.h"

constexpr uint32_t kMediaPropsFixedSize = 46;

// Allocates a record for one unnamed stream (number 0, version 0) of the given MIME type
// (a static string of at most 255 bytes) with every number 0 and the size filled in.
// Returns null without memory; the caller frees the result with FreeMediaProperties.
MediaProperties* NewMediaProperties(const char* mime_type);

void FreeMediaProperties(MediaProperties* props);

#endif
