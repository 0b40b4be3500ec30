// The threads of this process, by the names they gave themselves.
#pragma once

namespace testthreads {

// How many threads of this process have a name that starts with prefix.
int CountNamed(const char* prefix);

}  // namespace testthreads
