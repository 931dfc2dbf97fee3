// Objects the page creates (images, menus) are held here, per web view, and named to the page
// by a HandleId.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <typeindex>
#include <typeinfo>

#include "app/result.h"

namespace velora {

using HandleId = std::uint32_t;

// "The resource id {} is invalid."
std::string invalid_resource_text(HandleId id);

// The table of one web view. Ids start at 1 and grow by one per added object; they are never
// reused while the table lives, so a page holding a closed id can never reach a newer object.
// (0 is left unused so that it never names anything.) Each entry is a shared reference tagged
// with the object's type: look-ups ask for the exact type that was added.
class ResourceTable {
  public:
    template <class T>
    HandleId add(std::shared_ptr<T> object) {
        return add_entry(Entry{std::move(object), std::type_index(typeid(T))});
    }

    // The object, when `id` names one of type T.
    template <class T>
    Result<std::shared_ptr<T>> get(HandleId id) const {
        auto entry = find_entry(id);
        if (!entry || entry->type != std::type_index(typeid(T))) {
            return fail(invalid_resource_text(id));
        }
        return std::static_pointer_cast<T>(entry->object);
    }

    // Drops the table's reference; others holding the object keep it alive.
    Result<void> close(HandleId id);

    std::size_t size() const;

  private:
    struct Entry {
        std::shared_ptr<void> object;
        std::type_index type;
    };

    HandleId add_entry(Entry entry);
    std::optional<Entry> find_entry(HandleId id) const;

    mutable std::mutex m_mutex;
    HandleId m_next_id = 1;
    std::map<HandleId, Entry> m_entries;
};

// The tables of every web view, by web-view label.
class ResourceTables {
  public:
    // The web view's table, created on first use.
    std::shared_ptr<ResourceTable> table_for(const std::string& webview_label);

    // The web view's table, or null when it has none.
    std::shared_ptr<ResourceTable> find(const std::string& webview_label) const;

    // Called when the web view is destroyed: its objects go with it (unless held elsewhere).
    void drop(const std::string& webview_label);

  private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::shared_ptr<ResourceTable>> m_tables;
};

}  // namespace velora
