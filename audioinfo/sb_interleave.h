// Reordering of one block of audio frames between stored (interleaved) and playing order.
//
// A block is interleave-factor rows of frame-size bytes, each row cut into granules of
// granularity bytes. De-interleaving reads the granules column by column: the output takes
// granule 0 of row 0, granule 0 of row 1, ..., then granule 1 of row 0, and so on.
// Interleaving is the inverse. Example (2 rows of 4 bytes, granules of 2):
//   a b c d e f g h  --de-interleave-->  a b e f c d g h
#ifndef AUDIOINFO_SB_INTERLEAVE_H
#define AUDIOINFO_SB_INTERLEAVE_H

// Both functions fill out (block_size bytes) from the raw block in, of which only the first
// length bytes are valid (a short final block); output bytes whose source lies beyond length
// are zero. Nothing outside in[0, length) or out[0, block_size) is touched, whatever the
// parameters. With granularity or frame size 0 the block is copied unchanged.
void sb_deinterleave(const char* in, int length, char* out, int block_size, int frame_size,
                     int granularity);
void sb_interleave(const char* in, int length, char* out, int block_size, int frame_size,
                   int granularity);

#endif
