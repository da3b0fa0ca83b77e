// Long definition bodies: hundreds of calls, with lambdas in between, keep
// every call with its own line and in source order, and each lambda keeps
// the calls of its own text.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "lisp_support.h"

namespace kvd::test {
namespace {

using CallList = std::vector<std::pair<std::string, std::uint32_t>>;

CallList callsWithLines(LispRun& r, const std::string& name) {
  CallList out;
  if (NameEntry* e = r.entry(name))
    for (const CallRec& c : e->item->calls) out.emplace_back(c.callee->name, c.line);
  return out;
}

TEST(LongBodies, EveryCallKeepsItsLineAndOrder) {
  LispRun r;
  r.run.opt.lambda = true;
  std::string text = "(defun f ()\n";
  CallList expectF;
  std::vector<std::pair<std::string, CallList>> expectLambdas;
  for (std::uint32_t i = 0; i < 200; ++i) {
    const std::uint32_t line = 2 + i;
    if (i % 50 == 25) {
      text += "  (lambda () (h 1) (g))\n";
      expectLambdas.push_back({"lambda [" + std::to_string(expectLambdas.size() + 1) + "]", {{"h", line}, {"g", line}}});
    } else {
      text += "  (g) (h x) (unknown)\n";
      expectF.push_back({"g", line});
      expectF.push_back({"h", line});
    }
  }
  text += "  )\n(defun g () 1)\n(defun h (x) x)\n";
  r.analyse("long.lsp", text);

  EXPECT_EQ(callsWithLines(r, "f"), expectF);
  ASSERT_EQ(expectLambdas.size(), 4u);
  for (const auto& [name, calls] : expectLambdas) EXPECT_EQ(callsWithLines(r, name), calls) << name;
  EXPECT_EQ(r.entry("unknown"), nullptr);

  // Callers in ascending name order, each once.
  Item* g = r.entry("g")->item;
  r.run.tables.orderCallers(g);
  std::vector<std::string> callers;
  for (const CallerRec& c : g->callers) callers.push_back(c.caller->name);
  EXPECT_EQ(callers, (std::vector<std::string>{"f", "lambda [1]", "lambda [2]", "lambda [3]", "lambda [4]"}));
}

}  // namespace
}  // namespace kvd::test
