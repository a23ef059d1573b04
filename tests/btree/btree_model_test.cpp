// Randomised model test: thousands of inserts, deletes and replacements
// against a std::set model, over several block and pool sizes, with the
// file checked after every phase, walked both ways and reopened.
#include <random>
#include <set>

#include "btree_test_util.h"

namespace {

struct Config {
  int blockSize;
  int buffers;
};

class btreeModel : public BtreeTest, public ::testing::WithParamInterface<Config> {
 protected:
  using Model = std::set<std::pair<std::string, int32_t>>;

  std::string randomKey(std::mt19937& rng, int maxLen) {
    std::uniform_int_distribution<int> kind(0, 9);
    int k = kind(rng);
    int len;
    if (k == 0) len = maxLen;                               // longest keys
    else if (k == 1) len = 0;                               // the empty key
    else len = std::uniform_int_distribution<int>(1, std::min(maxLen, 12))(rng);
    std::string s(static_cast<size_t>(len), 'a');
    std::uniform_int_distribution<int> ch(0, 5);  // few letters: many equal keys
    for (auto& c : s) c = static_cast<char>('a' + ch(rng));
    if (k == 2 && len > 0) s[0] = static_cast<char>(0xF0);  // bytes above 0x7F
    return s;
  }

  // All entries walking forwards with cbnextkey, each key as the step
  // delivers it; a short buffer gets the key's first bytes and its full
  // length.
  EntryList forwardByNextKey(TreeHandle* h) {
    EntryList out;
    std::vector<char> buffer(600);
    int32_t item = 0;
    int length = -1;
    int status = cbhead(h, &item);
    if (status == 1) {
      char first[2] = {'?', '?'};
      EXPECT_EQ(cbkeyat(h, first, 1, &length), 1);
      EXPECT_EQ(cbkeyat(h, buffer.data(), static_cast<int>(buffer.size()), &length), 1);
      if (length > 0) {
        EXPECT_EQ(first[0], buffer[0]);
      }
    }
    while (status == 1) {
      out.emplace_back(std::string(buffer.data(), static_cast<size_t>(length)), item);
      status = cbnextkey(h, &item, buffer.data(), static_cast<int>(buffer.size()), &length);
    }
    EXPECT_LT(status, 0);
    if (!out.empty()) {
      EXPECT_EQ(status, -3);
    }
    // Past the end it stays there.
    EXPECT_EQ(cbnextkey(h, &item, buffer.data(), static_cast<int>(buffer.size()), &length), status);
    return out;
  }

  void verify(TreeHandle* h, const Model& model) {
    EntryList want(model.begin(), model.end());
    ASSERT_EQ(forward(h), want);
    ASSERT_EQ(forwardByNextKey(h), want);
    ASSERT_EQ(backward(h), want);
    ASSERT_EQ(cbflush(h), 1);
    EXPECT_EQ(checkIndexFile(path()), std::vector<std::string>{});
    EXPECT_EQ(indexFileEntries(path()), want);
  }
};

TEST_P(btreeModel, RandomChangesMatchModel) {
  const Config cfg = GetParam();
  ASSERT_EQ(cbinit(cfg.buffers, 512), 1);
  TreeHandle* h = cbcreate(path().c_str(), nullptr, cfg.blockSize);
  ASSERT_NE(h, nullptr);
  const int maxLen = cfg.blockSize - 36;
  std::mt19937 rng(1234u + static_cast<unsigned>(cfg.blockSize * 31 + cfg.buffers));
  Model model;
  auto pick = [&]() {
    auto it = model.begin();
    std::advance(it, std::uniform_int_distribution<size_t>(0, model.size() - 1)(rng));
    return *it;
  };
  const int kOps = cfg.blockSize == 48 ? 1500 : 3000;
  for (int phase = 0; phase < 4; ++phase) {
    // Phases 0 and 2 grow the tree, 1 shrinks it, 3 empties it.
    for (int i = 0; i < kOps; ++i) {
      int action = std::uniform_int_distribution<int>(0, 9)(rng);
      bool grow = phase % 2 == 0;
      if (phase == 3) action = 9;
      if (model.empty() || (grow ? action < 6 : action < 2)) {
        std::string k = (!model.empty() && action % 3 == 0) ? pick().first : randomKey(rng, maxLen);
        int32_t item = std::uniform_int_distribution<int32_t>(-50, 50)(rng);
        bool present = model.count({k, item}) > 0;
        ASSERT_EQ(insert(h, k, item), present ? -1 : 1) << "insert " << k.size() << " " << errorState();
        if (present) {
          EXPECT_EQ(cberror(), CB_ERR_DUP_PAIR);
        }
        model.insert({k, item});
      } else if (action < 8 || phase == 3) {
        auto e = pick();
        ASSERT_EQ(erase(h, e.first, e.second), 1) << errorState();
        model.erase(e);
        if (phase == 3 && model.empty()) break;
      } else {
        auto e = pick();
        std::string k = action == 8 ? randomKey(rng, maxLen) : e.first;
        int32_t item = std::uniform_int_distribution<int32_t>(-50, 50)(rng);
        bool present = model.count({k, item}) > 0 && std::make_pair(k, item) != e;
        ASSERT_EQ(cbmodify(h, e.first.data(), static_cast<int>(e.first.size()), e.second, k.data(),
                           static_cast<int>(k.size()), item, 1),
                  present ? -1 : 1)
            << errorState();
        if (!present) {
          model.erase(e);
          model.insert({k, item});
        }
      }
    }
    SCOPED_TRACE("phase " + std::to_string(phase));
    verify(h, model);
    if (HasFatalFailure()) return;
    if (phase == 1) {
      // Reopen: the file alone must give the same tree.
      int depth = cbdepth(h);
      ASSERT_EQ(cbclose(h), 1);
      h = cbopen(path().c_str(), nullptr);
      ASSERT_NE(h, nullptr);
      EXPECT_EQ(cbdepth(h), depth);
      verify(h, model);
    }
  }
  EXPECT_TRUE(model.empty());
  EXPECT_EQ(cbdepth(h), 0);
  // The emptied tree takes new entries again, reusing the free list.
  ASSERT_EQ(insert(h, "again", 1), 1);
  verify(h, Model{{"again", 1}});
  ASSERT_EQ(cbclose(h), 1);
}

INSTANTIATE_TEST_SUITE_P(Configs, btreeModel,
                         ::testing::Values(Config{48, 4}, Config{48, 16}, Config{128, 4},
                                           Config{128, 5}, Config{512, 5}, Config{512, 16}),
                         [](const ::testing::TestParamInfo<Config>& i) {
                           return "B" + std::to_string(i.param.blockSize) + "_pool" +
                                  std::to_string(i.param.buffers);
                         });

}  // namespace
