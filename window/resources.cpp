/*
 * Holds the objects pages create, one table per web view. ResourceTable hands out ids from its own
 * counter and stores each object as a shared reference tagged with its type. ResourceTables maps
 * each web-view label to one shared table. Every method works under its object's mutex, and both
 * removal paths move the last reference out first, so it is destroyed after the lock is released.
 */
#include "window/resources.h"

namespace velora {

std::string invalid_resource_text(HandleId id) {
    return "The resource id " + std::to_string(id) + " is invalid.";
}

HandleId ResourceTable::add_entry(Entry entry) {
    std::lock_guard lock(m_mutex);
    const HandleId id = m_next_id++;
    m_entries.emplace(id, std::move(entry));
    return id;
}

// Returns a copy of the entry, so the caller holds its own shared reference after the lock is gone
// and a concurrent close cannot free the object under it.
std::optional<ResourceTable::Entry> ResourceTable::find_entry(HandleId id) const {
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(id);
    if (found == m_entries.end()) return std::nullopt;
    return found->second;
}

Result<void> ResourceTable::close(HandleId id) {
    std::shared_ptr<void> released;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(id);
        if (found == m_entries.end()) return fail(invalid_resource_text(id));
        released = std::move(found->second.object);
        m_entries.erase(found);
    }
    // `released` is destroyed here, outside the lock, in case the object's destructor does
    // work of its own.
    return {};
}

std::size_t ResourceTable::size() const {
    std::lock_guard lock(m_mutex);
    return m_entries.size();
}

std::shared_ptr<ResourceTable> ResourceTables::table_for(const std::string& webview_label) {
    std::lock_guard lock(m_mutex);
    // operator[] inserts an empty pointer for a new label, and the next line fills it, so repeated
    // calls for one label return the same table.
    auto& table = m_tables[webview_label];
    if (!table) table = std::make_shared<ResourceTable>();
    return table;
}

std::shared_ptr<ResourceTable> ResourceTables::find(const std::string& webview_label) const {
    std::lock_guard lock(m_mutex);
    auto found = m_tables.find(webview_label);
    return found == m_tables.end() ? nullptr : found->second;
}

void ResourceTables::drop(const std::string& webview_label) {
    std::shared_ptr<ResourceTable> dropped;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_tables.find(webview_label);
        if (found == m_tables.end()) return;
        // Moved out so the table, with any objects only it holds, is destroyed when `dropped`
        // leaves scope after the lock, as in close.
        dropped = std::move(found->second);
        m_tables.erase(found);
    }
}

}  // namespace velora
