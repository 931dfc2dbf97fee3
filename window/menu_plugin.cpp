// The "menu" command group. Until menus land, every command is "not found".
#include "window/builtin_plugins.h"

namespace velora {
namespace {

class MenuPlugin final : public Plugin {
public:
    std::string_view name() const override { return "menu"; }
    bool handle(CommandInvocation&) override { return false; }
};

}  // namespace

std::unique_ptr<Plugin> make_menu_plugin(Shell&) { return std::make_unique<MenuPlugin>(); }

}  // namespace velora
