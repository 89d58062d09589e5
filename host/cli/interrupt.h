// Ctrl-C: the first SIGINT (or SIGTERM) only sets a flag, which the progress callback turns into a
// stop answer, so the filter ends its work cleanly and lorq removes its temporary output. A second
// one ends lorq at once, as the system's default does.
#pragma once

namespace cli {

// Installs the handlers; also ignores SIGPIPE, so that a closed pipe is a write error.
void installInterruptHandler();
bool interrupted();

}  // namespace cli
