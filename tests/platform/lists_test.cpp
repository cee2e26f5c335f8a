/*
 * Exercises TList, a list of untyped pointers, and TStringList, a list of strings with optional
 * objects. TList is covered for editing, exact bounds-error messages and a stable sort.
 * TStringList is covered for case rules, sorted mode with its three duplicate policies, line and
 * comma-text parsing, name=value lines, object ownership, streams, files and Assign. Each test
 * builds its own lists and shares no state. Items flattens any TStrings so that whole contents
 * compare in one assertion.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/classes.h"
#include "common/scratch_kit.h"

namespace {

// Copies the strings of any TStrings, in index order, into a vector; an empty list gives an empty
// vector, which matches V{} in the cases below.
std::vector<std::string> Items(const TStrings& l) {
  std::vector<std::string> v;
  for (Integer i = 0; i < l.GetCount(); ++i) v.push_back(l.Get(i));
  return v;
}

using V = std::vector<std::string>;

// --- TList -----------------------------------------------------------------

TEST(TListTest, EditingOperations) {
  int a = 1, b = 2, c = 3, d = 4;
  TList l;
  EXPECT_EQ(l.Add(&a), 0);
  l.Add(&b);
  l.Add(&c);
  // Insert shifts every item at or after the index up by one, so d becomes index 0 and a, b, c
  // move to 1 to 3.
  l.Insert(0, &d);  // d a b c
  EXPECT_EQ(l.First(), &d);
  EXPECT_EQ(l.Last(), &c);
  EXPECT_EQ(l.IndexOf(&b), 2);
  EXPECT_EQ(l.IndexOf(nullptr), -1);
  // Move takes the item out of index 0 and puts it at index 3, so d a b c becomes a b c d.
  l.Move(0, 3);  // a b c d
  EXPECT_EQ(l.Get(3), &d);
  EXPECT_EQ(l.Get(0), &a);
  l.Exchange(0, 1);  // b a c d
  EXPECT_EQ(l.Items(0), &b);
  // Remove returns the index where the item was found. The second call finds nothing and returns
  // -1 without changing the list.
  EXPECT_EQ(l.Remove(&c), 2);  // b a d
  EXPECT_EQ(l.Remove(&c), -1);
  // Put(1, nullptr) gives b nil d, and Add(nullptr) gives b nil d nil. Pack then drops every nil
  // entry, leaving b d.
  l.Put(1, nullptr);
  l.Add(nullptr);
  l.Pack();  // b d
  ASSERT_EQ(l.Count(), 2);
  EXPECT_EQ(l.Get(1), &d);
  // Growing the count fills the new slots with nil: b d nil nil.
  l.SetCount(4);
  EXPECT_EQ(l.Get(3), nullptr);
  l.Delete(3);
  EXPECT_EQ(l.Count(), 3);
  l.Clear();
  EXPECT_EQ(l.Count(), 0);
  // Inserting at the end and in the middle.
  l.Insert(0, &a);
  // Inserting at index Count (here 1) is allowed and appends. The next Insert at 1 puts b before
  // c.
  l.Insert(1, &c);
  l.Insert(1, &b);
  EXPECT_EQ((std::vector<void*>{l.Get(0), l.Get(1), l.Get(2)}), (std::vector<void*>{&a, &b, &c}));
}

TEST(TListTest, BadIndexesRaise) {
  TList l;
  int x = 0;
  l.Add(&x);
  // Each case names the call, runs it against a list of one item, and gives the exact text the
  // EListError must carry, including the offending value.
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* message;
  } cases[] = {
      {"get -1", [&] { l.Get(-1); }, "List index out of bounds (-1)"},
      {"get count", [&] { l.Get(1); }, "List index out of bounds (1)"},
      {"put", [&] { l.Put(5, nullptr); }, "List index out of bounds (5)"},
      {"delete", [&] { l.Delete(1); }, "List index out of bounds (1)"},
      {"insert past count", [&] { l.Insert(2, nullptr); }, "List index out of bounds (2)"},
      {"exchange", [&] { l.Exchange(0, 7); }, "List index out of bounds (7)"},
      {"move", [&] { l.Move(0, 3); }, "List index out of bounds (3)"},
      {"count", [&] { l.SetCount(-2); }, "List count out of bounds (-2)"},
      {"capacity", [&] { l.SetCapacity(0); }, "List capacity out of bounds (0)"},
  };
  // A call that returns normally is a failure. An exception of any type other than EListError
  // escapes the catch and fails the test as well.
  for (auto& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const EListError& e) {
      EXPECT_STREQ(e.what(), c.message) << c.what;
    }
  }
  TList empty;
  EXPECT_THROW(empty.First(), EListError);
  EXPECT_THROW(empty.Last(), EListError);
  // None of the refused calls changed the list: its one item is still there.
  EXPECT_EQ(l.Count(), 1);
}

TEST(TListTest, SortIsStableAndSurvivesInconsistentCompare) {
  struct R {
    int key, seq;
  };
  std::vector<R> rs;
  // The key (i * 7) % 5 runs 0, 2, 4, 1, 3 and repeats, so each key appears eight times,
  // interleaved. seq records the insertion order.
  for (int i = 0; i < 40; ++i) rs.push_back({(i * 7) % 5, i});
  TList l;
  for (auto& r : rs) l.Add(&r);
  // The comparison returns the key difference, so equal keys compare 0. Stability means ties must
  // keep their seq order.
  l.Sort([](void* a, void* b) { return static_cast<R*>(a)->key - static_cast<R*>(b)->key; });
  for (Integer i = 1; i < l.Count(); ++i) {
    auto* p = static_cast<R*>(l.Get(i - 1));
    auto* q = static_cast<R*>(l.Get(i));
    // Each neighbouring pair must rise by key, or keep the same key with rising seq.
    ASSERT_TRUE(p->key < q->key || (p->key == q->key && p->seq < q->seq)) << i;
  }
  // A comparison that answers at random must not run off the list.
  std::srand(1);
  // The comparison answers -1, 0 or 1 at random, with a fixed seed so runs repeat. A count of 40
  // with every distinct pointer still found means the sort only permuted the items.
  l.Sort([](void*, void*) { return std::rand() % 3 - 1; });
  EXPECT_EQ(l.Count(), 40);
  for (auto& r : rs) EXPECT_GE(l.IndexOf(&r), 0);
}

// --- TStringList -----------------------------------------------------------

TEST(TStringListTest, UnsortedIndexOfIgnoresCase) {
  TStringList l;
  l.Add("Alpha");
  l.Add("beta");
  // Lookup ignores case by default.
  EXPECT_EQ(l.IndexOf("ALPHA"), 0);
  EXPECT_EQ(l.IndexOf("Beta"), 1);
  EXPECT_EQ(l.IndexOf("gamma"), -1);
  // Both ends of the alphabet, in the list and in the query.
  l.Add("zeta");
  l.Add("Zulu");
  EXPECT_EQ(l.IndexOf("ZETA"), 2);
  EXPECT_EQ(l.IndexOf("zulu"), 3);
  EXPECT_EQ(l.IndexOf("aLPHA"), 0);
  // With case sensitivity on, only the exact spelling matches.
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("ALPHA"), -1);
  EXPECT_EQ(l.IndexOf("Alpha"), 0);
}

TEST(TStringListTest, SortedAddFindAndDuplicates) {
  TStringList l;
  // Sorted is set before the adds, so each Add places its string in order instead of appending it.
  l.SetSorted(true);
  for (const char* s : {"pear", "Apple", "fig", "apple", "banana"}) l.Add(s);
  // dupIgnore: "apple" equals "Apple" without case.
  EXPECT_EQ(Items(l), (V{"Apple", "banana", "fig", "pear"}));
  Integer i = -1;
  // Find returns true and sets i to the index of the match, compared without case.
  EXPECT_TRUE(l.Find("FIG", i));
  EXPECT_EQ(i, 2);
  EXPECT_FALSE(l.Find("cherry", i));
  EXPECT_EQ(i, 2);  // where it would go
  EXPECT_FALSE(l.Find("zzz", i));
  // A string past every item gives the insertion point Count, here 4.
  EXPECT_EQ(i, 4);
  EXPECT_EQ(l.IndexOf("PEAR"), 3);

  // dupAccept lets "FIG" in beside "fig". Find reports the first of the equal run.
  l.SetDuplicates(dupAccept);
  l.Add("FIG");
  EXPECT_TRUE(l.Find("fig", i));
  EXPECT_EQ(i, 2);  // the first of the equal strings
  EXPECT_EQ(l.GetCount(), 5);

  // Under dupError, adding an existing string throws with this fixed message and adds nothing.
  l.SetDuplicates(dupError);
  try {
    l.Add("banana");
    FAIL() << "no exception";
  } catch (const EListError& e) {
    EXPECT_STREQ(e.what(), "String list does not allow duplicates");
  }
  // Insert, Put and Move each name a position. Since "x" is no duplicate, these refusals come from
  // the list being sorted.
  EXPECT_THROW(l.Insert(0, "x"), EListError);
  EXPECT_THROW(l.Put(0, "x"), EListError);
  EXPECT_THROW(l.Move(0, 1), EListError);
  EXPECT_EQ(l.GetCount(), 5);  // a refused move loses nothing

  // Case-sensitive sorting puts capitals first (byte order).
  l.SetCaseSensitive(true);
  // Turning case sensitivity on re-sorts the list: "Apple" and "FIG" now come before the lowercase
  // entries.
  EXPECT_EQ(l.Get(0), "Apple");
  EXPECT_EQ(l.Get(1), "FIG");
}

TEST(TStringListTest, SettingSortedSortsAndUnsortedListAppends) {
  TStringList l;
  // An unsorted list keeps the lines in the order SetText read them.
  l.SetText("c\nA\nb");
  EXPECT_EQ(Items(l), (V{"c", "A", "b"}));
  // Setting Sorted sorts the existing items, without case: A, b, c.
  l.SetSorted(true);
  EXPECT_EQ(Items(l), (V{"A", "b", "c"}));
  l.SetSorted(false);
  // Once Sorted is off again, Add appends at the end instead of placing in order.
  l.Add("a0");
  EXPECT_EQ(l.Get(3), "a0");
  // CustomSort passes the list and two indexes. Returning len(b) - len(a) puts longer strings
  // first, and "a0" is the only two-character string.
  l.CustomSort([](TStringList* list, Integer a, Integer b) {
    return static_cast<int>(list->Get(b).size()) - static_cast<int>(list->Get(a).size());
  });
  EXPECT_EQ(l.Get(0), "a0");
}

TEST(TStringListTest, TextSplitsEveryLineBreakAndJoinsWithLF) {
  struct Case {
    const char* text;
    V lines;
  } cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\n\nb", {"a", "", "b"}},
      {"a\rb", {"a", "b"}},
      {"\r\n", {""}},
      {"x\r\r\ny", {"x", "", "y"}},
  };
  // A trailing break adds no empty line. A lone CR also breaks a line, so "x\r\r\ny" is x, an
  // empty line, then y.
  for (auto& c : cases) {
    TStringList l;
    l.SetText(c.text);
    EXPECT_EQ(Items(l), c.lines) << c.text;
  }
  TStringList l;
  l.SetText("one\r\ntwo");
  // GetText joins with LF and ends the last line with LF too.
  EXPECT_EQ(l.GetText(), "one\ntwo\n");
}

TEST(TStringListTest, CommaTextQuotingAndRoundTrip) {
  struct Case {
    V items;
    const char* comma;
  } cases[] = {
      {{"a", "b", "c"}, "a,b,c"},
      {{"two words", "x"}, "\"two words\",x"},
      {{"say \"hi\""}, "\"say \"\"hi\"\"\""},
      {{"a,b"}, "\"a,b\""},
      {{""}, "\"\""},
      {{"a", "", "b"}, "a,,b"},
      {{}, ""},
  };
  // Each case checks both directions: the list renders to the expected comma text, and parsing
  // that text gives the items back.
  for (auto& c : cases) {
    TStringList l;
    for (auto& s : c.items) l.Add(s);
    EXPECT_EQ(l.GetCommaText(), c.comma);
    TStringList back;
    back.SetCommaText(c.comma);
    EXPECT_EQ(Items(back), c.items) << c.comma;
  }
  // Blanks separate unquoted fields; a trailing comma adds an empty field; an
  // unterminated quote takes the rest.
  struct Parse {
    const char* comma;
    V items;
  } parses[] = {
      {"  a b ,c", {"a", "b", "c"}},
      {"a,", {"a", ""}},
      {"\"open, end", {"open, end"}},
      {"\"q\"x", {"q", "x"}},
  };
  for (auto& p : parses) {
    TStringList l;
    l.SetCommaText(p.comma);
    EXPECT_EQ(Items(l), p.items) << p.comma;
  }
}

TEST(TStringListTest, NamesAndValues) {
  TStringList l;
  l.Add("Width=640");
  l.Add("plain");
  l.Add("Title=a=b");
  // Names match without case, and the value is everything after the first '=', which is why Title
  // gives "a=b".
  EXPECT_EQ(l.GetValue("width"), "640");
  EXPECT_EQ(l.GetValue("Title"), "a=b");
  // A line without '=' has no name and no value.
  EXPECT_EQ(l.GetValue("plain"), "");
  EXPECT_EQ(l.GetName(0), "Width");
  EXPECT_EQ(l.GetName(1), "");
  EXPECT_EQ(l.GetValueFromIndex(2), "a=b");
  // SetValue of an unknown name appends a new name=value line.
  l.SetValue("Height", "480");
  EXPECT_EQ(l.Get(3), "Height=480");
  // An existing name is matched without case, and its whole line is rewritten with the spelling
  // passed in.
  l.SetValue("WIDTH", "800");
  EXPECT_EQ(l.Get(0), "WIDTH=800");
  // An empty value removes the line, so the count drops from 4 to 3.
  l.SetValue("Title", "");
  EXPECT_EQ(l.IndexOfName("Title"), -1);
  EXPECT_EQ(l.GetCount(), 3);
}

TEST(TStringListTest, ObjectsOwnedOnlyWhenAsked) {
  // The counter is static so the local struct's destructor can reach it. It is reset before use.
  static int freed = 0;
  struct Counted : TObject {
    ~Counted() override { ++freed; }
  };
  freed = 0;
  // keep lives on the stack, so a list that does not own its objects must leave it alone when
  // destroyed.
  Counted keep;
  {
    TStringList l;
    l.AddObject("k", &keep);
    EXPECT_EQ(l.Objects(0), &keep);
    EXPECT_EQ(l.IndexOfObject(&keep), 0);
  }
  EXPECT_EQ(freed, 0);
  {
    TStringList l;
    l.SetOwnsObjects(true);
    l.AddObject("a", new Counted);
    l.AddObject("b", new Counted);
    l.AddObject("c", new Counted);
    // After the move the order is b, c, a, and no object has been freed.
    l.Move(0, 2);  // moving keeps the object alive
    EXPECT_EQ(freed, 0);
    // Deleting an owned entry frees its object, here b's.
    l.Delete(0);
    EXPECT_EQ(freed, 1);
    TObject* old = l.Objects(0);
    // PutObject leaves the replaced object alive, so the test deletes it itself. That makes 2
    // freed; the list's destruction then frees the new object and a's, reaching 4.
    l.PutObject(0, new Counted);  // replacing hands the old one back
    EXPECT_EQ(freed, 1);
    delete old;
  }
  EXPECT_EQ(freed, 4);
}

TEST(TStringListTest, StreamsFilesAndAssign) {
  TStringList l;
  l.SetText("first\nsecond");
  TMemoryStream m;
  l.SaveToStream(&m);
  // "first\nsecond\n" is 5 + 1 + 6 + 1 = 13 bytes: LF endings, with one after the last line.
  EXPECT_EQ(m.GetSize(), 13);
  // Loading reads from the stream's position; CR LF files load too.
  TStringStream in("skip|x\r\ny\r\n");
  // Position 5 skips "skip|". The CR LF endings load as plain lines with no CR left in them.
  in.SetPosition(5);
  TStringList r;
  r.LoadFromStream(&in);
  EXPECT_EQ(Items(r), (V{"x", "y"}));

  // A fresh scratch folder holds the file and is removed with rm -rf afterwards. An empty name
  // means the folder could not be made.
  const std::string dir = scratchkit::NewFolder("pcore-lists-");
  ASSERT_FALSE(dir.empty());
  l.SaveToFile(dir + "/l.txt");
  TStringList f;
  f.LoadFromFile(dir + "/l.txt");
  EXPECT_EQ(Items(f), (V{"first", "second"}));
  // Loading a missing file throws EFOpenError.
  EXPECT_THROW(f.LoadFromFile(dir + "/missing.txt"), EFOpenError);
  std::system(("rm -rf '" + dir + "'").c_str());

  TStringList copy;
  copy.Add("old");
  // Assign replaces the old contents instead of appending to them.
  copy.Assign(&l);
  EXPECT_EQ(Items(copy), (V{"first", "second"}));
  TList notStrings;
  (void)notStrings;
  // A null source is refused with EConvertError.
  EXPECT_THROW(copy.Assign(nullptr), EConvertError);
}

TEST(TStringListTest, IndexErrors) {
  TStringList l;
  l.Add("a");
  // Every call here names a position past the one-item list. Move(0, 1) fails because its target 1
  // equals the count.
  EXPECT_THROW(l.Get(1), EListError);
  EXPECT_THROW(l.Delete(-1), EListError);
  EXPECT_THROW(l.Insert(3, "x"), EListError);
  EXPECT_THROW(l.Objects(2), EListError);
  EXPECT_THROW(l.Move(0, 1), EListError);
  EXPECT_EQ(Items(l), (V{"a"}));
  // The ends that are allowed and the ones just past them.
  l.Insert(1, "c");
  l.Insert(0, "0");
  EXPECT_EQ(Items(l), (V{"0", "a", "c"}));
  // For Insert, -1 and Count + 1 (4) are the first positions refused on either side.
  EXPECT_THROW(l.Insert(-1, "x"), EListError);
  EXPECT_THROW(l.Insert(4, "x"), EListError);
  // Put accepts only 0 through Count - 1, so 3 is refused.
  EXPECT_THROW(l.Put(-1, "x"), EListError);
  EXPECT_THROW(l.Put(3, "x"), EListError);
  // Move's source index obeys the same 0 through Count - 1 range.
  EXPECT_THROW(l.Move(-1, 0), EListError);
  EXPECT_THROW(l.Move(3, 0), EListError);
  EXPECT_EQ(Items(l), (V{"0", "a", "c"}));
}

}  // namespace
