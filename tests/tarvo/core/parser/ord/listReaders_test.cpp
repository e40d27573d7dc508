// Variable-order and identifier-list files: tables of valid files with the
// lists they give, and malformed files with their messages.
#include <gtest/gtest.h>

#include <string>

#include "tarvo/core/utils/OptsHandler.h"
#include "tarvo/core/utils/opt.h"
#include "tarvo/core/parser/idlist/ParserIdList.h"
#include "tarvo/core/parser/ord/ParserOrd.h"
#include "tarvo/core/parser/parser_fixture.h"

namespace {

struct ListReaders : ParserTest {
  static std::string list(NodeList_ptr l) {
    std::string out;
    NODE_LIST_FOREACH(l, it) {
      if (!out.empty()) out += " | ";
      out += show((node_ptr)NodeList_get_elem_at(l, it));
    }
    return out;
  }
  std::string ord(const char* text) {
    ParserOrd_ptr p = ParserOrd_create(t.env);
    ParserOrd_parse_from_string(p, text);
    std::string out = list(ParserOrd_get_vars_list(p));
    ParserOrd_destroy(p);
    return out;
  }
  // The list, or "ERROR" when the read ended through the error manager.
  std::string idlist(const char* text) {
    ParserIdList_ptr p = ParserIdList_create(t.env);
    std::string out;
    if (t.fails([&] { ParserIdList_parse_from_string(p, text); })) out = "ERROR";
    else out = list(ParserIdList_get_id_list(p));
    ParserIdList_destroy(p);
    return out;
  }
};

TEST_F(ListReaders, OrderFiles) {
  struct {
    const char* text;
    const char* list;
  } valid[] = {
      {"", ""},
      {"-- only a comment\n/-- and\nanother --/\n", ""},
      {"a\nb.c\nx[3]\nx[-1]\nw.0\n",
       "DOT(-, a) | DOT(DOT(-, b), c) | ARRAY(DOT(-, x), 3) | ARRAY(DOT(-, x), -1) | BIT(DOT(-, w), 0)"},
      {"a.b[2].3", "BIT(ARRAY(DOT(DOT(-, a), b), 2), 3)"},
      {"\"x y\"", "DOT(-, \"x y\")"},
      {"a -- b", "DOT(-, a)"},
      {"/-- a --/ b", "DOT(-, b)"},
      {"a-b a$b#c", "DOT(-, a-b) | DOT(-, a$b#c)"},
  };
  for (const auto& c : valid) {
    t.take_err();
    EXPECT_EQ(ord(c.text), c.list) << c.text;
    EXPECT_EQ(t.take_err(), "") << c.text;
  }

  // A variable listed twice: a warning, and the later place wins.
  EXPECT_EQ(ord("a b a"), "DOT(-, b) | DOT(-, a)");
  EXPECT_EQ(t.take_err(), "\n********   WARNING   ********\nvariable appears twice in order file:a");

  set_text("input_order_file", "vars.ord");
  struct {
    const char* text;
    const char* list;
    const char* message;
  } malformed[] = {
      // The list read before the stray token is complete and kept.
      {"a ]", "DOT(-, a)", "at token \"]\": syntax error\n"},
      {"a[", "", "at token \"\": syntax error\n"},
      {"a.", "", "at token \"\": syntax error\n"},
      {"x[y]", "", "at token \"y\": syntax error\n"},
      {"$a", "", "at token \"$\": illegal character\n"},
      {"a / b", "DOT(-, a)", "at token \"/\": illegal character\n"},
      {"\"open", "", "at token \"\"\": illegal character\n"},
      {"7", "", "at token \"7\": syntax error\n"},
  };
  for (const auto& c : malformed) {
    t.take_err();
    testing::internal::CaptureStdout();
    EXPECT_EQ(ord(c.text), c.list) << c.text;
    std::string out = testing::internal::GetCapturedStdout();
    std::string err = t.take_err();
    EXPECT_EQ(err.substr(0, 16), "\nfile vars.ord: ") << c.text;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.text << "\n" << err;
    const bool illegal = std::string(c.message).find("illegal") != std::string::npos;
    EXPECT_EQ(out, illegal ? "While parsing variable ordering: illegal character" : "") << c.text;
  }

  // The line counter goes on from one read to the next.
  t.take_err();
  ord("a\nb\n]");
  std::string first = t.take_err();
  ord("\n]");
  std::string second = t.take_err();
  const int l1 = atoi(first.c_str() + first.find("line ") + 5);
  const int l2 = atoi(second.c_str() + second.find("line ") + 5);
  EXPECT_EQ(l2, l1 + 1);

  // In batch mode an error ends the run (here: the recovery point).
  set_bool("batch", true);
  ParserOrd_ptr p = ParserOrd_create(t.env);
  EXPECT_TRUE(t.fails([&] { ParserOrd_parse_from_string(p, "a ]"); }));
  ParserOrd_destroy(p);
  set_bool("batch", false);

  // A second parse adds to the list; reset empties it.
  p = ParserOrd_create(t.env);
  ParserOrd_parse_from_string(p, "a");
  ParserOrd_parse_from_string(p, "b");
  EXPECT_EQ(list(ParserOrd_get_vars_list(p)), "DOT(-, b) | DOT(-, a)");
  ParserOrd_reset(p);
  EXPECT_EQ(NodeList_get_length(ParserOrd_get_vars_list(p)), 0);
  ParserOrd_destroy(p);
}

TEST_F(ListReaders, IdentifierListFiles) {
  struct {
    const char* text;
    const char* list;
  } valid[] = {
      {"", ""},
      {"-- nothing\n", ""},
      {"x\ny.z\na[3]\n", "x | DOT(y, z) | ARRAY(a, 3)"},
      {"w.0", "DOT(w, 0)"},
      {"a.b[2]", "ARRAY(DOT(a, b), 2)"},
  };
  for (const auto& c : valid) EXPECT_EQ(idlist(c.text), c.list) << c.text;

  t.take_err();
  EXPECT_EQ(idlist("x y x"), "y | x");
  EXPECT_EQ(t.take_err(), "\n********   WARNING   ********\nID appears twice in id list file :x\n");

  struct {
    const char* text;
    const char* message;
  } malformed[] = {
      {"x[-1]", "at token \"-\": illegal character\n"},
      {"\"q\"", "at token \"\"\": illegal character\n"},
      {"a ]", "at token \"]\": syntax error\n"},
      {"a[", "at token \"\": syntax error\n"},
      {"a.[", "at token \"[\": syntax error\n"},
      {"#", "at token \"#\": illegal character\n"},
  };
  for (const auto& c : malformed) {
    t.take_err();
    EXPECT_EQ(idlist(c.text), "ERROR") << c.text;
    std::string err = t.take_err();
    EXPECT_EQ(err.substr(0, 17), "\nIn id list file ") << c.text;
    EXPECT_NE(err.find(c.message), std::string::npos) << c.text << "\n" << err;
  }
}

// The parser stack keeps one entry per name until the end of the list and
// holds at most 10000 entries: a longer list is refused as a whole with
// "memory exhausted", a shorter one is read.
TEST_F(ListReaders, ParserStackLimit) {
  auto names = [](int n, const char* suffix) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "v" + std::to_string(i) + suffix + "\n";
    return text;
  };
  struct {
    int count;
    const char* suffix;
    bool fits;
  } cases[] = {{9997, "", true}, {9998, "", false}, {9995, "[3]", true}, {9996, "[-3]", false}, {12000, ".b", false}};
  for (const auto& c : cases) {
    const std::string text = names(c.count, c.suffix);
    t.take_err();
    ParserOrd_ptr p = ParserOrd_create(t.env);
    ParserOrd_parse_from_string(p, text.c_str());
    EXPECT_EQ(NodeList_get_length(ParserOrd_get_vars_list(p)), c.fits ? c.count : 0) << c.count << c.suffix;
    ParserOrd_destroy(p);
    std::string err = t.take_err();
    EXPECT_EQ(err.find(": memory exhausted\n") != std::string::npos, !c.fits) << c.count << c.suffix << err;
    if (std::string(c.suffix).find('-') != std::string::npos) continue;  // the identifier lists have no negative index
    const std::string ids = idlist(text.c_str());
    err = t.take_err();
    EXPECT_EQ(ids == "ERROR", !c.fits) << c.count << c.suffix;
    EXPECT_EQ(err.find(": memory exhausted\n") != std::string::npos, !c.fits) << c.count << c.suffix;
  }
}

}  // namespace
