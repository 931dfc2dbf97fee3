
    // ---- tray -------------------------------------------------------------
    // Wrappers of the tray commands. Velora registers no tray group, so in the
    // shell these calls are rejected; the wrappers keep the page API complete.

    class TrayIcon extends Resource {
        constructor(rid, id) {
            super(rid);
            this.id = id;
        }

        // options: {id, icon, menu, tooltip, title, action, ...}; `action`
        // receives the tray's events.
        static async new(options = {}) {
            const { action, ...rest } = options;
            if ("icon" in rest) {
                rest.icon = imageArgument(rest.icon);
            }
            if (rest.menu) {
                rest.menu = [rest.menu.rid, rest.menu.kind];
            }
            const handler = new Channel(action);
            const [rid, id] = await invoke("plugin:tray|new", { options: rest, handler });
            return new TrayIcon(rid, id);
        }

        static async getById(id) {
            const rid = await invoke("plugin:tray|get_by_id", { id });
            return rid == null ? null : new TrayIcon(rid, id);
        }

        static async removeById(id) {
            return invoke("plugin:tray|remove_by_id", { id });
        }

        async setIcon(icon) {
            return invoke("plugin:tray|set_icon", { rid: this.rid, icon: imageArgument(icon) });
        }

        async setMenu(menu) {
            return invoke("plugin:tray|set_menu", {
                rid: this.rid,
                menu: menu ? [menu.rid, menu.kind] : null,
            });
        }

        async setTooltip(tooltip) {
            return invoke("plugin:tray|set_tooltip", { rid: this.rid, tooltip });
        }

        async setTitle(title) {
            return invoke("plugin:tray|set_title", { rid: this.rid, title });
        }

        async setVisible(visible) {
            return invoke("plugin:tray|set_visible", { rid: this.rid, visible });
        }

        async setTempDirPath(path) {
            return invoke("plugin:tray|set_temp_dir_path", { rid: this.rid, path });
        }

        async setIconAsTemplate(asTemplate) {
            return invoke("plugin:tray|set_icon_as_template", { rid: this.rid, asTemplate });
        }

        async setIconWithAsTemplate(icon, asTemplate) {
            return invoke("plugin:tray|set_icon_with_as_template", {
                rid: this.rid,
                icon: imageArgument(icon),
                asTemplate,
            });
        }

        async setShowMenuOnLeftClick(onLeft) {
            return invoke("plugin:tray|set_show_menu_on_left_click", { rid: this.rid, onLeft });
        }
    }

    const tray = Object.freeze({ TrayIcon });
