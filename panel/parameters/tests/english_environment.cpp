// The windows' texts are compared in English; the program itself starts in Russian.
#include "core/language.h"

#include <gtest/gtest.h>

namespace {

class EnglishEnvironment : public ::testing::Environment {
  public:
    void SetUp() override { CLanguage::set(CLanguage::kEnglish); }
};

// Registered before main() runs, with the shared widget-test main.
[[maybe_unused]] ::testing::Environment* const kEnglish =
    ::testing::AddGlobalTestEnvironment(new EnglishEnvironment);

} // namespace
