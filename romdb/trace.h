#pragma once
// Diagnostics hook of the database loader. It takes whatever it is given
// and keeps nothing; a debugging build can make it print.

namespace pelloran {

template <typename... Values>
inline void Trace(const Values&...) {}

}  // namespace pelloran
