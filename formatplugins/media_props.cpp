// The media-properties record of the format plug-ins.
#include "media_props.h"

#include <stdlib.h>
#include <string.h>

MediaProperties* NewMediaProperties(const char* mime_type) {
  // calloc zeroes the record, so every number, the stream name length and the type-specific length
  // all start at 0.
  MediaProperties* p = static_cast<MediaProperties*>(calloc(1, sizeof(MediaProperties)));
  if (p == nullptr) return nullptr;
  p->object_id = LX_MDPR_OBJECT_ID;
  p->mime_type = mime_type;
  p->mime_type_length = static_cast<uint8_t>(strlen(mime_type));
  // With both lengths 0, the size is 46 plus the MIME type's length, e.g. 71 for a 25-byte type.
  p->size =
      kMediaPropsFixedSize + p->stream_name_length + p->mime_type_length + p->type_specific_length;
  return p;
}

void FreeMediaProperties(MediaProperties* props) { free(props); }
