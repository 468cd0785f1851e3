#pragma once
// The model's own containers: a counted array and intrusive lists and hash
// tables of named objects. Elements of the lists carry their own next link.

#include "core/exceptions.h"
#include "platform/archive.h"

#include <cstdint>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

// How the intrusive containers reach an element's next link. The default is a
// member `T* m_pNext`; specialise for an element that keeps it elsewhere.
template <class T> struct IntrusiveLink {
    static T*& Next(T* element) { return element->m_pNext; }
};

// Whether a list deletes the element when it is emptied or destroyed. The
// symbol tree specialises this to honour its not-owned flag; the data-flow
// links are never deleted by a list.
template <class T> struct ListOwnership {
    static bool Owns(const T*) { return true; }
};

template <class T> class Vector {
public:
    explicit Vector(int n = 0) : count(0), items(nullptr) {
        if (n < 0) throw XError("Bad dimension in Vector::Vector", 0, 0);
        count = n;
        if (n > 0) {
            items = new (std::nothrow) T[static_cast<std::size_t>(n)]();
            if (!items) {
                throw XMemError("Vector::Vector");
            }
        }
    }
    Vector(const Vector& other) : count(other.count), items(nullptr) {
        if (count > 0) {
            items = new (std::nothrow) T[static_cast<std::size_t>(count)];
            if (!items) throw XMemError("Vector copy constructor");
            for (int i = 0; i < count; ++i)
                items[i] = other.items[i];
        }
    }
    Vector& operator=(const Vector& other) {
        if (this == &other) return *this;
        if (count != other.count) dimension(other.count);
        for (int i = 0; i < count; ++i)
            items[i] = other.items[i];
        return *this;
    }
    virtual ~Vector() { delete[] items; }

    // Resizes. With the current count nothing happens; otherwise the old
    // contents are discarded and numeric elements are left uncleared.
    void dimension(int n) {
        if (n == count) return;
        if (n < 0) throw XError("Bad dimension in Vector::Vector", 0, 0);
        delete[] items;
        items = nullptr;
        count = n;
        if (n > 0) {
            items = new (std::nothrow) T[static_cast<std::size_t>(n)];
            if (!items) throw XMemError("Vector<T>::dimension");
        }
    }

    // Resizes keeping the first min(old, new) elements; new elements are
    // value-initialised. For callers that grow a table as they fill it.
    void ResizeKeepingContents(int n) {
        if (n == count) return;
        if (n < 0) throw XError("Bad dimension in Vector::Vector", 0, 0);
        T* fresh = nullptr;
        if (n > 0) {
            fresh = new (std::nothrow) T[static_cast<std::size_t>(n)]();
            if (!fresh) throw XMemError("Vector<T>::dimension");
            const int keep = n < count ? n : count;
            for (int i = 0; i < keep; ++i)
                fresh[i] = static_cast<T&&>(items[i]);
        }
        delete[] items;
        items = fresh;
        count = n;
    }

    // Exchanges the contents with other's.
    void Swap(Vector& other) noexcept {
        std::swap(count, other.count);
        std::swap(items, other.items);
    }
    // Keeps the first n elements in place (n at most the count); the
    // storage stays as it was.
    void Truncate(int n) {
        if (n >= 0 && n < count) count = n;
    }

    T& operator[](int i) { return items[i]; }
    const T& operator[](int i) const { return items[i]; }
    int GetCount() const { return count; }
    T* begin() { return items; }
    T* end() { return items + (count > 0 ? count : 0); }
    const T* begin() const { return items; }
    const T* end() const { return items + (count > 0 ? count : 0); }

    // Record: int32 count, then the elements raw (int32 or float64).
    void Serialize(Archive& ar) requires(std::is_same_v<T, int> || std::is_same_v<T, double>) {
        if (ar.IsStoring()) {
            ar << static_cast<std::int32_t>(count);
            for (int i = 0; i < count; ++i)
                ar << items[i];
        } else {
            std::int32_t n = 0;
            ar >> n;
            if (n < 0) ar.ThrowCorrupt("negative vector count");
            ar.CheckAvailable(static_cast<std::size_t>(n), sizeof(T));
            dimension(n);
            for (int i = 0; i < count; ++i)
                ar >> items[i];
        }
    }

    int count;
    T* items;
};

template <class T> class Slist {
public:
    Slist() = default;
    Slist(const Slist&) = delete;
    Slist& operator=(const Slist&) = delete;
    virtual ~Slist() { DeleteAll(); }

    void Append(T* element) {
        IntrusiveLink<T>::Next(element) = nullptr;
        if (tail)
            IntrusiveLink<T>::Next(tail) = element;
        else
            head = element;
        tail = element;
        ++count;
    }
    void PushHead(T* element) {
        IntrusiveLink<T>::Next(element) = head;
        head = element;
        if (!tail) tail = element;
        ++count;
    }
    int Remove(T* element) {
        T* prev = nullptr;
        for (T* e = head; e; prev = e, e = IntrusiveLink<T>::Next(e)) {
            if (e != element) continue;
            T* next = IntrusiveLink<T>::Next(e);
            if (prev)
                IntrusiveLink<T>::Next(prev) = next;
            else
                head = next;
            if (tail == e) tail = prev;
            IntrusiveLink<T>::Next(e) = nullptr;
            --count;
            return 1;
        }
        return 0;
    }
    void DeleteAll() {
        T* e = head;
        head = tail = nullptr;
        count = 0;
        while (e) {
            T* next = IntrusiveLink<T>::Next(e);
            IntrusiveLink<T>::Next(e) = nullptr;
            if (ListOwnership<T>::Owns(e)) delete e;
            e = next;
        }
    }
    // Unlinks every element without deleting any.
    void RemoveAll() {
        head = tail = nullptr;
        count = 0;
    }
    static T* NextOf(T* element) { return IntrusiveLink<T>::Next(element); }

    T* head = nullptr;
    T* tail = nullptr;
    int count = 0;
};

template <class T> class SimpleList {
public:
    SimpleList() = default;
    SimpleList(const SimpleList&) = delete;
    SimpleList& operator=(const SimpleList&) = delete;
    virtual ~SimpleList() { DeleteAll(); }

    void PushHead(T* element) {
        IntrusiveLink<T>::Next(element) = head;
        head = element;
    }
    int Remove(T* element) {
        T* prev = nullptr;
        for (T* e = head; e; prev = e, e = IntrusiveLink<T>::Next(e)) {
            if (e != element) continue;
            if (prev)
                IntrusiveLink<T>::Next(prev) = IntrusiveLink<T>::Next(e);
            else
                head = IntrusiveLink<T>::Next(e);
            IntrusiveLink<T>::Next(e) = nullptr;
            return 1;
        }
        return 0;
    }
    // Deletes every element the list owns and empties it. A list of elements
    // it does not own (ListOwnership false) is only emptied.
    void DeleteAll() {
        T* e = head;
        head = nullptr;
        while (e) {
            T* next = IntrusiveLink<T>::Next(e);
            IntrusiveLink<T>::Next(e) = nullptr;
            if (ListOwnership<T>::Owns(e)) delete e;
            e = next;
        }
    }
    void RemoveAll() { head = nullptr; }
    static T* NextOf(T* element) { return IntrusiveLink<T>::Next(element); }

    T* head = nullptr;
};

template <class T> class SimpleNameList : public SimpleList<T> {
public:
    T* Find(const char* name) const {
        for (T* e = this->head; e; e = IntrusiveLink<T>::Next(e))
            if (std::strcmp(e->GetName(), name) == 0) return e;
        return nullptr;
    }
};

// The hash of a name for every HashTable: h = (h * 2) XOR c over the bytes as
// signed chars, in wrapping 32-bit arithmetic.
inline std::int32_t HashName(const char* name) {
    std::uint32_t h = 0;
    for (const char* p = name; *p; ++p) {
        const std::int32_t c = static_cast<signed char>(*p);
        h = (h * 2u) ^ static_cast<std::uint32_t>(c);
    }
    return static_cast<std::int32_t>(h);
}

// Bucket index of a name: |h| taken as an unsigned 32-bit value, mod the bucket count.
inline int HashBucket(const char* name, int bucketCount) {
    const std::int32_t h = HashName(name);
    const std::uint32_t magnitude =
        h < 0 ? 0u - static_cast<std::uint32_t>(h) : static_cast<std::uint32_t>(h);
    return static_cast<int>(magnitude % static_cast<std::uint32_t>(bucketCount));
}

template <class T> class HashTable {
public:
    explicit HashTable(int bucketCount) : m_bucketCount(bucketCount) {
        if (bucketCount <= 0) throw XError("Bad dimension in Vector::Vector", 0, 0);
        m_buckets = new (std::nothrow) Slist<T>[static_cast<std::size_t>(bucketCount)];
        if (!m_buckets) throw XMemError("HashTable::HashTable");
    }
    HashTable(const HashTable&) = delete;
    HashTable& operator=(const HashTable&) = delete;
    virtual ~HashTable() {
        Clear();
        delete[] m_buckets;
    }

    T* Find(const char* name) const {
        const Slist<T>& bucket = m_buckets[HashBucket(name, m_bucketCount)];
        for (T* e = bucket.head; e; e = IntrusiveLink<T>::Next(e))
            if (std::strcmp(e->GetName(), name) == 0) return e;
        return nullptr;
    }
    // Appends the element to its bucket and returns null; when an element of
    // the same name is there already, returns it and inserts nothing.
    T* Insert(T* element) {
        Slist<T>& bucket = m_buckets[HashBucket(element->GetName(), m_bucketCount)];
        for (T* e = bucket.head; e; e = IntrusiveLink<T>::Next(e))
            if (std::strcmp(e->GetName(), element->GetName()) == 0) return e;
        bucket.Append(element);
        ++m_count;
        return nullptr;
    }
    int Remove(T* element) {
        Slist<T>& bucket = m_buckets[HashBucket(element->GetName(), m_bucketCount)];
        if (!bucket.Remove(element)) return 0;
        --m_count;
        return 1;
    }
    T* First() const { return FirstFrom(0); }
    T* Next(T* element) const {
        if (T* n = IntrusiveLink<T>::Next(element)) return n;
        return FirstFrom(HashBucket(element->GetName(), m_bucketCount) + 1);
    }
    // Deletes every element the table owns and empties every bucket.
    void Clear() {
        for (int i = 0; i < m_bucketCount; ++i)
            m_buckets[i].DeleteAll();
        m_count = 0;
    }
    // Empties every bucket without deleting any element.
    void RemoveAll() {
        for (int i = 0; i < m_bucketCount; ++i)
            m_buckets[i].RemoveAll();
        m_count = 0;
    }
    int GetCount() const { return m_count; }
    int BucketCount() const { return m_bucketCount; }
    const Slist<T>& Bucket(int i) const { return m_buckets[i]; }

private:
    T* FirstFrom(int bucket) const {
        for (int i = bucket; i < m_bucketCount; ++i)
            if (m_buckets[i].head) return m_buckets[i].head;
        return nullptr;
    }

    Slist<T>* m_buckets = nullptr;
    int m_bucketCount;
    int m_count = 0;
};
