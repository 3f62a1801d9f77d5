// Damaged day files and index: mutated copies of good ones go through the loader, the scan,
// the preview and the marking. They give messages, never a crash or a read past a buffer (the
// sanitizer build watches), and never a write to the damaged day file.
#include <random>

#include "archive/fixture.h"
#include "archive/pack.h"
#include "base/bytes.h"

namespace {

using Damaged = ArchiveTest;

constexpr size_t kSecondHeader = 40 + 31140, kDbase = kSecondHeader + 40;

std::vector<uint8_t> Mutate(std::vector<uint8_t> f, std::mt19937& rng) {
    auto pick = [&](size_t n) { return n == 0 ? size_t(0) : std::uniform_int_distribution<size_t>(0, n - 1)(rng); };
    auto word = [&] { return static_cast<uint16_t>(std::uniform_int_distribution<int>(0, 65535)(rng)); };
    switch (pick(7)) {
        case 0:  // random bytes changed
            for (int k = 0, n = 1 + static_cast<int>(pick(40)); k < n && !f.empty(); ++k) f[pick(f.size())] = static_cast<uint8_t>(rng());
            break;
        case 1:  // cut short anywhere
            f.resize(pick(f.size() + 1));
            break;
        case 2: {  // an absurd count or code at one of the fields the loader trusts
            const size_t at[] = {40, 42, kSecondHeader + 37, kSecondHeader + 39, 39, kDbase, 0};
            size_t p = at[pick(7)];
            if (p + 2 <= f.size()) le::PutU16(&f[p], word());
            break;
        }
        case 3: {  // bytes put in or taken out: nothing stays on its unit
            size_t p = pick(f.size() + 1), n = 1 + pick(30);
            if (rng() & 1) f.insert(f.begin() + static_cast<long>(p), n, static_cast<uint8_t>(rng()));
            else f.erase(f.begin() + static_cast<long>(p), f.begin() + static_cast<long>(std::min(f.size(), p + n)));
            break;
        }
        case 4: {  // a stray header in the middle of the samples or blocks
            size_t u = pick(f.size() / 20);
            if (u * 20 + 40 <= f.size()) {
                PutTag(&f[u * 20], (rng() & 1) ? "Next" : "Slet");
                f[u * 20 + 39] = static_cast<uint8_t>(rng());
            }
            break;
        }
        case 5: {  // the old forms with random counts
            if (f.size() > kDbase + 2) {
                f[39] = static_cast<uint8_t>(rng() % 3);
                f[kSecondHeader + 39] = static_cast<uint8_t>(0x22 + (rng() % 2) * 0x10);
                le::PutU16(&f[kDbase], static_cast<uint16_t>(rng() % 200));
            }
            break;
        }
        default:  // noise
            f.assign(pick(50000), 0);
            for (uint8_t& b : f) b = static_cast<uint8_t>(rng());
            break;
    }
    return f;
}

bool WroteTo(const std::string& base) {
    for (const std::string& e : faultfs::Get().log)
        if (e == "write " + base || e == "truncate " + base || e == "rename PACKFIL.TMP " + base) return true;
    return false;
}

TEST_F(Damaged, MutatedDayFilesAreReadWithoutHarm) {
    std::memcpy(VehicleText, "Tekst", 5);
    Save("A", "", "", 5, 1);
    Save("B", "", "", 3, 2);
    const std::vector<uint8_t> good = Bytes(Day());
    const std::vector<uint8_t> goodIndex = Bytes(Home + "BILER.INX");
    std::mt19937 rng(20130307);
    for (int round = 0; round < 400; ++round) {
        const std::vector<uint8_t> f = Mutate(good, rng);
        WriteBytes(Day(), f);
        WriteBytes(Home + "BILER.INX", goodIndex);
        ResetArchive();
        faultfs::Install(faultfs::Kind::None, 0);
        IndexDayFile(Day());
        SearchAll();
        for (int s = 0; s <= std::min(Arc.ListLast, 6); ++s) {
            LoadSlot(s, false);
            LoadSlot(s, true);
            EntryTextPreview(s);
        }
        EXPECT_FALSE(WroteTo("0307.DAT")) << "round " << round;
        faultfs::Uninstall();
        ASSERT_EQ(Bytes(Day()), f) << "round " << round;
        // Every entry of the scan starts at a header of the file.
        for (const IndexRecord& r : Index()) {
            const int64_t at = static_cast<int64_t>(EntryPosition(r)) * 20;
            ASSERT_TRUE(at >= 0 && at + 40 <= static_cast<int64_t>(f.size()) && IsHeaderTag(&f[static_cast<size_t>(at)]))
                << "round " << round;
            ASSERT_LE(EntryPosition(r), EntryEnd(r));
        }
    }
}

TEST_F(Damaged, MutatedIndexNeitherCrashesNorOverwritesSamples) {
    Save("A", "", "", 5, 1);
    Save("B", "", "", 3, 2);
    const std::vector<uint8_t> good = Bytes(Day());
    std::vector<uint8_t> goodIndex = Bytes(Home + "BILER.INX");
    // A third entry naming a file that is not there.
    std::vector<uint8_t> missing(goodIndex.begin(), goodIndex.begin() + kIndexRecordSize);
    le::PutPStr(&missing[40], 100, Home + "2013/0101.DAT");
    goodIndex.insert(goodIndex.end(), missing.begin(), missing.end());
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        std::vector<uint8_t> ix = goodIndex;
        for (int k = 0, n = 1 + static_cast<int>(rng() % 12); k < n; ++k) {
            const size_t r = rng() % 3, fields[] = {140, 141, 143, 144, 147, 40, 41, 45, 60, 0, 39};
            ix[r * kIndexRecordSize + fields[rng() % 11]] = static_cast<uint8_t>(rng());
        }
        if (rng() % 4 == 0) ix.resize(rng() % ix.size());
        WriteBytes(Day(), good);
        WriteBytes(Home + "BILER.INX", ix);
        ResetArchive();
        SearchAll();
        for (int s = 0; s <= std::min(Arc.ListLast, 3); ++s) {
            LoadSlot(s, false);
            EntryTextPreview(s);
        }
        if (Arc.ListLast >= 0) MarkListEntryDeleted(static_cast<int>(rng() % (Arc.ListLast + 1)));
        // Marking may only have turned a header's tag into "Slet".
        const std::vector<uint8_t> now = Bytes(Day());
        ASSERT_EQ(now.size(), good.size());
        for (size_t i = 0; i < now.size(); ++i) {
            if (now[i] == good[i]) continue;
            const size_t unit = i / 20 * 20;
            ASSERT_TRUE(i - unit < 5 && IsHeaderTag(&good[unit])) << "round " << round << " byte " << i;
        }
    }
}

TEST_F(Damaged, PackingAMutatedDayFileLeavesEntriesOnHeadersOnly) {
    Save("A", "", "", 5, 1);
    Save("B", "", "", 3, 2);
    Save("C", "", "", 4, 3);
    MarkListEntryDeleted(1);
    const std::vector<uint8_t> good = Bytes(Day());
    const std::vector<uint8_t> goodIndex = Bytes(Home + "BILER.INX");
    std::mt19937 rng(99);
    for (int round = 0; round < 150; ++round) {
        WriteBytes(Day(), Mutate(good, rng));
        WriteBytes(Home + "BILER.INX", goodIndex);
        ResetArchive();
        RemoveAllMarked();
        const std::vector<uint8_t> f = Bytes(Day());
        for (const IndexRecord& r : Index()) {
            if (EntryFileName(r) != Day() || EntryDeleted(r)) continue;
            const int64_t at = static_cast<int64_t>(EntryPosition(r)) * 20;
            ASSERT_TRUE(at >= 0 && at + 40 <= static_cast<int64_t>(f.size()) && IsHeaderTag(&f[static_cast<size_t>(at)]))
                << "round " << round;
        }
    }
}

}  // namespace
