// A list that may be changed while it is being walked: adds and removes made
// during an iteration are queued and applied when the outermost one ends.
#pragma once

#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace Ov2 {

enum eAction { eActionAdd = 1, eActionRemove = 2 };

// Elements are equal when they refer to the same object.
template <class T>
struct TransactionEqual {
    static bool Equal(const T& a, const T& b) { return a == b; }
};

// Weak references compare by the object they point at now, so every expired
// entry equals every other expired entry.
template <class T>
struct TransactionEqual<std::weak_ptr<T>> {
    static bool Equal(const std::weak_ptr<T>& a, const std::weak_ptr<T>& b)
    {
        return a.lock().get() == b.lock().get();
    }
};

template <class T>
class TransactionVector {
public:
    // Keeps an iteration open for as long as it lives, so an exception thrown
    // out of a visited element cannot leave the list stuck in iteration.
    class Iteration {
    public:
        explicit Iteration(TransactionVector& v) : m_Vector(v) { m_Vector.BeginIteration(); }
        ~Iteration() { m_Vector.EndIteration(); }
        Iteration(const Iteration&) = delete;
        Iteration& operator=(const Iteration&) = delete;

    private:
        TransactionVector& m_Vector;
    };

    void Add(const T& element)
    {
        if (m_Depth > 0)
            m_Pending.emplace_back(eActionAdd, element);
        else
            AddNow(element);
    }

    void Remove(const T& element)
    {
        if (m_Depth > 0)
            m_Pending.emplace_back(eActionRemove, element);
        else
            RemoveNow(element);
    }

    void BeginIteration() { ++m_Depth; }

    void EndIteration()
    {
        if (m_Depth > 0 && --m_Depth == 0)
            ApplyPending();
    }

    bool IsIterating() const { return m_Depth > 0; }

    bool Contains(const T& element) const { return Find(element) < m_Items.size(); }

    // True when the last action queued for the element during the current
    // iteration is a removal: the element is on its way out.
    bool IsPendingRemoval(const T& element) const
    {
        for (auto it = m_Pending.rbegin(); it != m_Pending.rend(); ++it) {
            if (TransactionEqual<T>::Equal(it->second, element))
                return it->first == eActionRemove;
        }
        return false;
    }

    size_t Size() const { return m_Items.size(); }
    bool Empty() const { return m_Items.empty(); }
    const T& operator[](size_t i) const { return m_Items[i]; }
    typename std::vector<T>::const_iterator begin() const { return m_Items.begin(); }
    typename std::vector<T>::const_iterator end() const { return m_Items.end(); }

    // Drops the items and the queued actions.
    void Clear()
    {
        std::vector<T> items;
        std::vector<std::pair<eAction, T>> pending;
        items.swap(m_Items);
        pending.swap(m_Pending);
    }

private:
    size_t Find(const T& element) const
    {
        for (size_t i = 0; i < m_Items.size(); ++i) {
            if (TransactionEqual<T>::Equal(m_Items[i], element))
                return i;
        }
        return m_Items.size();
    }

    void AddNow(const T& element)
    {
        if (!Contains(element))
            m_Items.push_back(element);
    }

    void RemoveNow(const T& element)
    {
        const size_t i = Find(element);
        if (i >= m_Items.size())
            return;
        // The element dies after the list is consistent again.
        [[maybe_unused]] T removed = std::move(m_Items[i]);
        m_Items.erase(m_Items.begin() + static_cast<std::ptrdiff_t>(i));
    }

    void ApplyPending()
    {
        // Applying may release the last reference to an element whose
        // destructor touches this list again; work on a detached queue.
        std::vector<std::pair<eAction, T>> pending;
        pending.swap(m_Pending);
        for (const auto& action : pending) {
            if (action.first == eActionAdd)
                AddNow(action.second);
            else
                RemoveNow(action.second);
        }
    }

    std::vector<T> m_Items;
    std::vector<std::pair<eAction, T>> m_Pending;
    int m_Depth = 0;
};

} // namespace Ov2
