#pragma once
// Diagnostics hook of the database loader. It takes whatever it is given
// and keeps nothing; a debugging build can make it print.

#include <functional>
#include <string_view>

namespace pelloran {

template <typename... Values>
inline void Trace(const Values&...) {}

// Lets a test see the progress lines the loader passes to Trace: while a
// watcher is set, the loader hands it each line as well. The program never
// sets one. Not synchronised; set it only around a load on the same thread.
using TraceWatcher = std::function<void(std::string_view line)>;
void SetTraceWatcher(TraceWatcher watcher);

}  // namespace pelloran
