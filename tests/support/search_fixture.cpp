/*
 * Looks up a registry row by id for a SourceOutcome; an unknown id fails the test but still
 * returns, with a null spec.
 */
#include "support/search_fixture.hpp"

#include <utility>

#include <gtest/gtest.h>

namespace vlk::testing_support {

SourceOutcome outcome(std::string_view id, SourceStatus status) {
  SourceOutcome out;
  out.spec = find_source(id);
  EXPECT_NE(out.spec, nullptr) << id;
  out.status = std::move(status);
  return out;
}

}  // namespace vlk::testing_support
