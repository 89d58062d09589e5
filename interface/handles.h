// The two system handles that boundary records carry. On Windows they are the system's own
// (strict handle types declared the way the system headers declare them); elsewhere they are
// opaque pointers.
#pragma once

struct HINSTANCE__;
typedef HINSTANCE__* HMODULE;
struct HENHMETAFILE__;
typedef HENHMETAFILE__* HENHMETAFILE;
