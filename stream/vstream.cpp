/*
 * Supplies the do-nothing defaults that a stream class inherits unless it overrides them.
 */
#include "stream/vstream.h"

VStream::~VStream() {}

bool VStream::open(const char*, const char*) { return true; }

bool VStream::error() { return false; }

uint32_t VStream::modifiedTime() { return 0; }

void VStream::close() {}
