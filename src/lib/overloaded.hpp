// The visitor that gathers lambdas into one overload set for std::visit.
#pragma once

namespace vlk {

template <class... Ts>
struct Overloaded : Ts... {
  using Ts::operator()...;
};

}  // namespace vlk
