#pragma once

#include <vector>

// A fixed number of the latest values: once full, each push drops the
// oldest. Its memory is taken once, when it is made.
template<typename T>
class RingBuffer
{
public:
    explicit RingBuffer(int capacity) : storage(size_t(capacity)) {}

    int capacity() const { return int(storage.size()); }
    int size() const { return count; }
    bool isEmpty() const { return count == 0; }

    void push(const T &value)
    {
        storage[slotOf(count == capacity() ? 0 : count)] = value;
        if (count == capacity())
            first = slotOf(1);
        else
            ++count;
    }

    void clear()
    {
        first = 0;
        count = 0;
    }

    // Index 0 is the oldest value held, size() - 1 the latest.
    const T &at(int index) const { return storage[slotOf(index)]; }
    const T &last() const { return at(count - 1); }

private:
    size_t slotOf(int index) const { return (first + size_t(index)) % storage.size(); }

    std::vector<T> storage;
    size_t first = 0;
    int count = 0;
};
