#pragma once

#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// An ordered list with an index by name; adding a name already present does
// nothing.
template <class T>
class MapList
{
public:
    // At the end, or before position (clamped to the list).
    bool Add(const std::string& name, const T& value) { return Insert(m_Items.size(), name, value); }
    bool Insert(size_t position, const std::string& name, const T& value)
    {
        if (m_Index.count(name))
            return false;
        position = std::min(position, m_Items.size());
        m_Items.insert(m_Items.begin() + static_cast<std::ptrdiff_t>(position), {name, value});
        m_Index.emplace(name, value);
        return true;
    }
    bool Contains(const std::string& name) const { return m_Index.count(name) != 0; }
    // The value of the name, or a default value (null).
    T Get(const std::string& name) const
    {
        auto found = m_Index.find(name);
        return found == m_Index.end() ? T() : found->second;
    }
    // Drops the item's name and its first entry; an item the list does not
    // hold changes nothing.
    void Remove(const T& value)
    {
        for (auto it = m_Items.begin(); it != m_Items.end(); ++it) {
            if (it->second == value) {
                m_Index.erase(it->first);
                m_Items.erase(it);
                return;
            }
        }
    }
    void Clear()
    {
        m_Items.clear();
        m_Index.clear();
    }
    size_t Size() const { return m_Items.size(); }
    const std::vector<std::pair<std::string, T>>& Items() const { return m_Items; }

private:
    std::vector<std::pair<std::string, T>> m_Items;
    std::unordered_map<std::string, T> m_Index;
};
