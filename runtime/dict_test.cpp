#include "dict.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <vector>

namespace {

TEST(Dict, DefaultHash) {
  struct {
    const char* key;
    unsigned int want;
  } cases[] = {
      {"", 12798u},
      {"a", 422431u},  // 12798 * 33 + 'a'
      {"ab", 422431u * 33u + 98u},
      {"\xff", 12798u * 33u + 255u},  // bytes count as unsigned
      // Long enough to wrap 32 bits several times: 12798 * 33^8 + ... mod 2^32.
      {"aaaaaaaa", 0u},
  };
  unsigned long long wrapped = 12798;
  for (int i = 0; i < 8; i++) wrapped = (wrapped * 33 + 'a') % 4294967296ull;
  cases[4].want = (unsigned int)wrapped;
  for (const auto& c : cases) EXPECT_EQ(c.want, default_strhash(c.key)) << '"' << c.key << '"';
}

// Hashes a decimal key to its number, so the tests choose the buckets.
int hash_calls = 0;
unsigned int number_hash(const char* key) {
  hash_calls++;
  return (unsigned int)strtoul(key, nullptr, 10);
}

std::vector<std::string> keys_in_order(Dict& d) {
  std::vector<std::string> keys;
  unsigned int bucket;
  Dict_entry* e;
  for (d.first(bucket, e); e != nullptr; d.next(bucket, e)) keys.push_back(e->key);
  return keys;
}

typedef std::vector<std::string> Keys;

TEST(Dict, GrowsAboveTwoThirdsLoadByThreeTimesTheCount) {
  Dict d(2);
  int v;
  const struct {
    const char* key;
    unsigned int buckets_after;
  } steps[] = {
      {"one", 2},   {"two", 6},  // 2 * 2 < 2 * 3
      {"three", 6}, {"four", 6}, {"five", 15}, {"six", 15},
  };
  for (const auto& s : steps) {
    ASSERT_NE(nullptr, d.enter(s.key, &v));
    EXPECT_EQ(s.buckets_after, d.bucket_count()) << "after " << s.key;
  }
  EXPECT_EQ(6u, d.entry_count());
  for (const auto& s : steps) EXPECT_NE(nullptr, d.find(s.key)) << s.key;
}

// All keys are multiples of 30, so they share bucket 0 at every table size: new entries go to
// the chain head, and growth (re-pushing the old chain in order) reverses it.
TEST(Dict, ChainOrderAndGrowthReversal) {
  hash_calls = 0;
  Dict d(strcmp, number_hash, 2);
  for (const char* k : {"0", "30", "60", "90"}) d.enter(k, nullptr);
  EXPECT_EQ(6u, d.bucket_count());
  EXPECT_EQ(Keys({"90", "60", "30", "0"}), keys_in_order(d));

  d.enter("120", nullptr);  // count 5: grows to 15
  EXPECT_EQ(15u, d.bucket_count());
  EXPECT_EQ(Keys({"120", "0", "30", "60", "90"}), keys_in_order(d));
  EXPECT_EQ(5, hash_calls) << "growth must re-use the stored hashes";
}

TEST(Dict, IterationIsInBucketOrder) {
  Dict d(strcmp, number_hash, 10);
  for (const char* k : {"7", "2", "12", "5"}) d.enter(k, nullptr);
  EXPECT_EQ(Keys({"12", "2", "5", "7"}), keys_in_order(d));

  Dict empty(4);
  unsigned int bucket = 99;
  Dict_entry* e = reinterpret_cast<Dict_entry*>(&bucket);
  EXPECT_EQ(nullptr, empty.first(bucket, e));
  EXPECT_EQ(nullptr, e);

  // Every entry exactly once, across many growths.
  Dict big(1);
  std::set<std::string> want;
  for (int i = 0; i < 500; i++) {
    std::string k = "key" + std::to_string(i);
    big.enter(k.c_str(), nullptr);
    want.insert(k);
  }
  Keys got = keys_in_order(big);
  EXPECT_EQ(500u, got.size());
  EXPECT_EQ(want, std::set<std::string>(got.begin(), got.end()));
}

TEST(Dict, EnterFindRemove) {
  int first = 1, second = 2;
  Dict d(0);  // taken as one bucket
  EXPECT_EQ(1u, d.bucket_count());

  char key[] = "Key";
  Dict_entry* e = d.enter(key, &first);
  ASSERT_NE(nullptr, e);
  EXPECT_NE(key, e->key) << "the dictionary keeps its own copy";
  key[0] = 'X';
  EXPECT_EQ(e, d.find("key"));

  // Keys compare without regard to case by default; an existing entry keeps its value.
  EXPECT_EQ(e, d.enter("KEY", &second));
  EXPECT_EQ(&first, e->value);
  EXPECT_EQ(1u, d.entry_count());

  d.enter("other", &second);
  EXPECT_EQ(nullptr, d.remove("absent"));
  EXPECT_EQ(2u, d.entry_count());
  EXPECT_EQ(&first, d.remove("kEY"));
  EXPECT_EQ(1u, d.entry_count());
  EXPECT_EQ(nullptr, d.find("key"));
  EXPECT_EQ(&second, d.find("other")->value);

  // Keys equal but for case must meet in one chain whatever the table size.
  Dict many(4);
  for (int i = 0; i < 200; i++) many.enter(("Name" + std::to_string(i)).c_str(), &first);
  for (int i = 0; i < 200; i++) {
    std::string upper = "NAME" + std::to_string(i);
    ASSERT_NE(nullptr, many.find(upper.c_str())) << upper;
    EXPECT_EQ(&first, many.enter(upper.c_str(), &second)->value);
  }
  EXPECT_EQ(200u, many.entry_count());
  EXPECT_EQ(default_strhash("name7"), default_strcasehash("NaMe7"));

  Dict exact(strcmp, default_strhash, 8);
  exact.enter("Key", &first);
  EXPECT_EQ(nullptr, exact.find("key"));
}

// Removing from the middle, head and tail of one chain leaves the rest linked.
TEST(Dict, RemoveInsideAChain) {
  Dict d(strcmp, number_hash, 100);
  int values[4];
  const char* keys[] = {"1", "101", "201", "301"};  // all in bucket 1 of 100... until growth
  for (int i = 0; i < 4; i++) d.enter(keys[i], &values[i]);
  ASSERT_EQ(100u, d.bucket_count());
  ASSERT_EQ(Keys({"301", "201", "101", "1"}), keys_in_order(d));

  EXPECT_EQ(&values[2], d.remove("201"));
  EXPECT_EQ(Keys({"301", "101", "1"}), keys_in_order(d));
  EXPECT_EQ(&values[3], d.remove("301"));
  EXPECT_EQ(&values[0], d.remove("1"));
  EXPECT_EQ(Keys({"101"}), keys_in_order(d));
  EXPECT_EQ(1u, d.entry_count());
}

}  // namespace
