/*
 * Tests the core containers: the name-keyed HashTable, the Slist and SimpleNameList lists, and the
 * Vector template with its Archive encoding. Named is the element type throughout. It carries a
 * name for lookups, an owned flag, an m_pNext link and a static count of live instances. The
 * ListOwnership specialisation makes the owned flag the answer to Owns. The Clear test can then
 * see, through the live count, which elements the table deleted. Archive round trips and every
 * truncated archive check that Serialize reads exactly what it writes and throws on short input.
 */
#include "core/containers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Test element; alive rises in the constructor and falls in the destructor, so the difference
// between two readings counts elements created and not yet destroyed.
struct Named {
    explicit Named(std::string n, bool owned = true) : name(std::move(n)), owned(owned) { ++alive; }
    // Virtual, and decrements alive, so a deletion done by a container shows up in the count.
    virtual ~Named() { --alive; }
    const char* GetName() const { return name.c_str(); }
    std::string name;
    bool owned;
    Named* m_pNext = nullptr;
    static int alive;
};
int Named::alive = 0;

} // namespace

// Answers Owns from each element's own flag; the Clear test expects an element answering false to
// outlive the table.
template <> struct ListOwnership<Named> {
    static bool Owns(const Named* e) { return e->owned; }
};

namespace {

// Each expected bucket equals the expected HashName modulo the bucket count, e.g. 6697 mod 15 = 7
// and 13344 mod 15 = 9, so "a" and "PLL_VCO" share bucket 7.
TEST(HashTable, BucketsOfTheGivenNames) {
    EXPECT_EQ(HashName("a"), 97);
    EXPECT_EQ(HashName("VCO"), 401);
    EXPECT_EQ(HashName("PLL_VCO"), 6697);
    EXPECT_EQ(HashName("LoopGain"), 13344);
    EXPECT_EQ(HashBucket("a", 15), 7);
    EXPECT_EQ(HashBucket("VCO", 15), 11);
    EXPECT_EQ(HashBucket("PLL_VCO", 15), 7);
    EXPECT_EQ(HashBucket("LoopGain", 15), 9);
    // The empty name lands in bucket 0, and with a single bucket every name does.
    EXPECT_EQ(HashBucket("", 15), 0);
    EXPECT_EQ(HashBucket("anything", 1), 0);
    // Bytes above 127 count as negative; the bucket stays in range.
    const int b = HashBucket("\xff\xfe\x80", 15);
    // Only the range is checked, not a particular bucket.
    EXPECT_GE(b, 0);
    EXPECT_LT(b, 15);
}

TEST(HashTable, InsertRefusesSecondNameAndIteratesAcrossBuckets) {
    HashTable<Named> table(15);
    auto* a = new Named("a");
    auto* pll = new Named("PLL_VCO");
    auto* vco = new Named("VCO");
    auto* loop = new Named("LoopGain");
    EXPECT_EQ(table.Insert(a), nullptr);
    EXPECT_EQ(table.Insert(pll), nullptr);
    EXPECT_EQ(table.Insert(vco), nullptr);
    EXPECT_EQ(table.Insert(loop), nullptr);
    // dup is a stack object with a name already present: Insert hands back the existing element
    // and does not add dup, so the count stays 4 and the table never holds a pointer it must not
    // delete.
    Named dup("a");
    EXPECT_EQ(table.Insert(&dup), a);
    EXPECT_EQ(table.Find("a"), a);
    EXPECT_EQ(table.GetCount(), 4);
    // Find compares names exactly, so "A" does not match "a".
    EXPECT_EQ(table.Find("A"), nullptr); // case-sensitive

    // Bucket order 7 (a, PLL_VCO in insertion order), 9, 11.
    std::vector<std::string> order;
    // First and Next walk the buckets in ascending order, and each bucket's chain in insertion
    // order.
    for (Named* e = table.First(); e; e = table.Next(e))
        order.push_back(e->name);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "PLL_VCO", "LoopGain", "VCO"}));
    // Next crosses from the end of bucket 7 to bucket 9; after the last element of the highest
    // used bucket (11) it returns null.
    EXPECT_EQ(table.Next(pll), loop);
    EXPECT_EQ(table.Next(vco), nullptr);

    // Remove returns 1 when it unlinks the element and 0 when it is absent; it does not delete, so
    // the test deletes pll itself once the table no longer refers to it.
    EXPECT_EQ(table.Remove(pll), 1);
    EXPECT_EQ(table.Remove(pll), 0);
    EXPECT_EQ(table.GetCount(), 3);
    delete pll;
}

TEST(HashTable, ClearHonoursOwnership) {
    // Snapshot of alive, so elements left over from other tests do not matter.
    const int before = Named::alive;
    Named keep("kept", false);
    {
        HashTable<Named> table(15);
        table.Insert(new Named("x"));
        table.Insert(&keep);
        table.Insert(new Named("y"));
    }
    EXPECT_EQ(Named::alive, before + 1); // only the not-owned element survives
}

TEST(Slist, RemoveRepairsHeadAndTail) {
    // All elements are not owned and live on the stack, so no list operation may delete them.
    Named a("a", false), b("b", false), c("c", false);
    Slist<Named> list;
    list.Append(&a);
    // Removing the only element must reset head, tail and count together.
    EXPECT_EQ(list.Remove(&a), 1);
    EXPECT_EQ(list.head, nullptr);
    EXPECT_EQ(list.tail, nullptr);
    EXPECT_EQ(list.count, 0);

    list.Append(&a);
    list.Append(&b);
    // The list is now c, a, b; removing the tail b must move tail back to a.
    list.PushHead(&c);
    EXPECT_EQ(list.head, &c);
    EXPECT_EQ(list.Remove(&b), 1);
    EXPECT_EQ(list.tail, &a);
    EXPECT_EQ(list.count, 2);
    // A second removal of the same element finds nothing and returns 0.
    EXPECT_EQ(list.Remove(&b), 0);
}

TEST(SimpleNameList, IteratesNewestFirstAndFindsFirstOfName) {
    Named one("n", false), two("n", false), other("o", false);
    SimpleNameList<Named> list;
    // PushHead leaves two, other, one from the head, so Find("n") meets two before one.
    list.PushHead(&one);
    list.PushHead(&other);
    list.PushHead(&two);
    EXPECT_EQ(list.head, &two);
    EXPECT_EQ(list.Find("n"), &two);
    EXPECT_EQ(list.Find("missing"), nullptr);
    EXPECT_EQ(list.Remove(&other), 1);
    // After other is removed, two links straight to one.
    EXPECT_EQ(SimpleNameList<Named>::NextOf(&two), &one);
}

TEST(Vector, ConstructionAndDimension) {
    // The inner catch checks the fields of XError, then rethrows so EXPECT_THROW still sees the
    // exception.
    EXPECT_THROW(
        {
            try {
                Vector<int> v(-1);
            } catch (const XError& e) {
                EXPECT_STREQ(e.text, "Bad dimension in Vector::Vector");
                EXPECT_EQ(e.value1, 0);
                EXPECT_EQ(e.value2, 0);
                throw;
            }
        },
        XError);
    // A zero-length Vector allocates nothing.
    Vector<double> empty(0);
    EXPECT_EQ(empty.items, nullptr);

    Vector<int> v(3);
    v[0] = 1;
    v[1] = 2;
    v[2] = 3;
    // dimension with an unchanged count keeps the elements; after growing to 5 only the count is
    // checked.
    v.dimension(3); // same count keeps contents
    EXPECT_EQ(v[2], 3);
    v.dimension(5);
    EXPECT_EQ(v.count, 5);

    Vector<int> grow(2);
    grow[0] = 7;
    grow[1] = 8;
    // ResizeKeepingContents copies the old elements and zero-fills the new ones, so grow[3] reads
    // 0.
    grow.ResizeKeepingContents(4);
    EXPECT_EQ(grow[0], 7);
    EXPECT_EQ(grow[1], 8);
    EXPECT_EQ(grow[3], 0);
}

TEST(Vector, AssignmentResizesAndSelfAssignmentIsHarmless) {
    Vector<double> a(2), b(4);
    for (int i = 0; i < 4; ++i)
        b[i] = i * 1.5;
    // Assignment resizes the target from 2 to 4 elements; assigning through an alias of itself
    // must leave the data intact.
    a = b;
    EXPECT_EQ(a.count, 4);
    EXPECT_EQ(a[3], 4.5);
    Vector<double>& alias = a;
    a = alias;
    EXPECT_EQ(a[3], 4.5);
    // The copy constructor copies the elements: b[2] = 2 * 1.5 = 3.0.
    Vector<double> c(b);
    EXPECT_EQ(c[2], 3.0);
}

// The layout is a 4-byte little-endian count followed by the elements, so three ints take 4 + 3 *
// 4 = 16 bytes and -2 is written in two's complement.
TEST(Vector, ArchiveRecords) {
    Vector<int> vi(3);
    vi[0] = 1;
    vi[1] = -2;
    vi[2] = 3;
    Archive ar;
    vi.Serialize(ar);
    EXPECT_EQ(ar.Bytes().size(), 16u);
    EXPECT_EQ(ar.Bytes(), (std::vector<BYTE>{3, 0, 0, 0, 1, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 3, 0, 0, 0}));
    // Every proper prefix of the record, including the empty one, must throw ArchiveException
    // instead of yielding a partial Vector.
    for (std::size_t cut = 0; cut < ar.Bytes().size(); ++cut) {
        Archive t(std::vector<BYTE>(ar.Bytes().begin(), ar.Bytes().begin() + static_cast<long>(cut)));
        Vector<int> v;
        EXPECT_THROW(v.Serialize(t), ArchiveException) << cut;
    }

    Vector<double> vd(2);
    vd[0] = 0.5;
    vd[1] = -1e300;
    Archive ad;
    vd.Serialize(ad);
    // Two doubles take 4 + 2 * 8 = 20 bytes.
    EXPECT_EQ(ad.Bytes().size(), 20u);

    Vector<double> empty(0);
    Archive ae;
    empty.Serialize(ae);
    // An empty Vector writes only its zero count.
    EXPECT_EQ(ae.Bytes(), (std::vector<BYTE>{0, 0, 0, 0}));

    // Reading back restores the count and the exact value of -1e300.
    Archive in(ad.Bytes());
    Vector<double> back;
    back.Serialize(in);
    ASSERT_EQ(back.count, 2);
    EXPECT_EQ(back[1], -1e300);

    for (std::size_t cut = 0; cut < ad.Bytes().size(); ++cut) {
        Archive t(std::vector<BYTE>(ad.Bytes().begin(), ad.Bytes().begin() + static_cast<long>(cut)));
        Vector<double> v;
        EXPECT_THROW(v.Serialize(t), ArchiveException);
    }
    // A count far beyond the bytes left is refused before allocating.
    Archive huge(std::vector<BYTE>{0xFF, 0xFF, 0xFF, 0x7F, 1, 2, 3});
    Vector<double> h;
    EXPECT_THROW(h.Serialize(huge), ArchiveException);
}

} // namespace
