
    // ---- window -----------------------------------------------------------

    function toMonitor(info) {
        if (!info) {
            return null;
        }
        return {
            name: info.name,
            size: new PhysicalSize(info.size),
            position: new PhysicalPosition(info.position),
            workArea: {
                position: new PhysicalPosition(info.workArea.position),
                size: new PhysicalSize(info.workArea.size),
            },
            scaleFactor: info.scaleFactor,
        };
    }

    // Handed to onCloseRequested handlers; the window is destroyed after the
    // handler returns unless it called preventDefault.
    class CloseRequestedEvent {
        #preventDefault = false;

        constructor(event) {
            this.event = event.event;
            this.id = event.id;
        }

        preventDefault() {
            this.#preventDefault = true;
        }

        isPreventDefault() {
            return this.#preventDefault;
        }
    }

    // Runs several listen calls and returns one function that undoes them all.
    async function listenAll(listenCalls) {
        const unlisteners = await Promise.all(listenCalls);
        return async () => {
            await Promise.all(unlisteners.map((unlisten) => unlisten()));
        };
    }

    // Window commands that take only the label; getters that return sizes and
    // positions convert them to the dpi classes.
    const windowLabelCommands = [
        ["scaleFactor", "scale_factor"],
        ["innerPosition", "inner_position", (p) => new PhysicalPosition(p)],
        ["outerPosition", "outer_position", (p) => new PhysicalPosition(p)],
        ["innerSize", "inner_size", (s) => new PhysicalSize(s)],
        ["outerSize", "outer_size", (s) => new PhysicalSize(s)],
        ["isFullscreen", "is_fullscreen"],
        ["isMinimized", "is_minimized"],
        ["isMaximized", "is_maximized"],
        ["isFocused", "is_focused"],
        ["isDecorated", "is_decorated"],
        ["isResizable", "is_resizable"],
        ["isMaximizable", "is_maximizable"],
        ["isMinimizable", "is_minimizable"],
        ["isClosable", "is_closable"],
        ["isVisible", "is_visible"],
        ["isEnabled", "is_enabled"],
        ["isAlwaysOnTop", "is_always_on_top"],
        ["title", "title"],
        ["theme", "theme"],
        ["center", "center"],
        ["maximize", "maximize"],
        ["unmaximize", "unmaximize"],
        ["toggleMaximize", "toggle_maximize"],
        ["minimize", "minimize"],
        ["unminimize", "unminimize"],
        ["show", "show"],
        ["hide", "hide"],
        ["close", "close"],
        ["destroy", "destroy"],
        ["setFocus", "set_focus"],
        ["startDragging", "start_dragging"],
    ];

    // Window commands that take the label and one value.
    const windowValueCommands = [
        ["requestUserAttention", "request_user_attention"],
        ["setResizable", "set_resizable"],
        ["setEnabled", "set_enabled"],
        ["setMaximizable", "set_maximizable"],
        ["setMinimizable", "set_minimizable"],
        ["setClosable", "set_closable"],
        ["setTitle", "set_title"],
        ["setDecorations", "set_decorations"],
        ["setShadow", "set_shadow"],
        ["setEffects", "set_effects"],
        ["setAlwaysOnTop", "set_always_on_top"],
        ["setAlwaysOnBottom", "set_always_on_bottom"],
        ["setContentProtected", "set_content_protected"],
        ["setSize", "set_size", asSize],
        ["setMinSize", "set_min_size", asSize],
        ["setMaxSize", "set_max_size", asSize],
        ["setSizeConstraints", "set_size_constraints"],
        ["setPosition", "set_position", asPosition],
        ["setFullscreen", "set_fullscreen"],
        ["setSimpleFullscreen", "set_simple_fullscreen"],
        ["setFocusable", "set_focusable"],
        ["setSkipTaskbar", "set_skip_taskbar"],
        ["setCursorGrab", "set_cursor_grab"],
        ["setCursorVisible", "set_cursor_visible"],
        ["setCursorIcon", "set_cursor_icon"],
        ["setCursorPosition", "set_cursor_position", asPosition],
        ["setIgnoreCursorEvents", "set_ignore_cursor_events"],
        ["startResizeDragging", "start_resize_dragging"],
        ["setProgressBar", "set_progress_bar"],
        ["setBadgeCount", "set_badge_count"],
        ["setIcon", "set_icon", (icon) => (icon instanceof Resource ? icon.rid : icon)],
        ["setVisibleOnAllWorkspaces", "set_visible_on_all_workspaces"],
        ["setTitleBarStyle", "set_title_bar_style"],
        ["setTheme", "set_theme"],
        ["setBackgroundColor", "set_background_color"],
    ];

    class Window extends LabelledEventSource {

        static getByLabel(label) {
            return getAllWindows().then((all) => all.find((w) => w.label === label) || null);
        }

        static getCurrent() {
            return getCurrentWindow();
        }

        static getAll() {
            return getAllWindows();
        }

        // The target that this object's listeners use; WebviewWindow overrides it.
        get listenerTarget() {
            return { kind: "Window", label: this.label };
        }

        async onResized(handler) {
            return this.listen(VeloraEvent.WINDOW_RESIZED, (e) => {
                e.payload = new PhysicalSize(e.payload);
                handler(e);
            });
        }

        async onMoved(handler) {
            return this.listen(VeloraEvent.WINDOW_MOVED, (e) => {
                e.payload = new PhysicalPosition(e.payload);
                handler(e);
            });
        }

        // Listening keeps the shell from closing the window itself, so this
        // destroys it once the handler is done, unless the handler prevented it.
        async onCloseRequested(handler) {
            return this.listen(VeloraEvent.WINDOW_CLOSE_REQUESTED, async (e) => {
                const closeEvent = new CloseRequestedEvent(e);
                await handler(closeEvent);
                if (!closeEvent.isPreventDefault()) {
                    await this.destroy();
                }
            });
        }

        // The four drag events reach one handler, told apart by payload.type.
        async onDragDropEvent(handler) {
            const position = (payload) => new PhysicalPosition(payload.position);
            const events = [
                [VeloraEvent.DRAG_ENTER, (p) => ({ type: "enter", paths: p.paths, position: position(p) })],
                [VeloraEvent.DRAG_OVER, (p) => ({ type: "over", position: position(p) })],
                [VeloraEvent.DRAG_DROP, (p) => ({ type: "drop", paths: p.paths, position: position(p) })],
                [VeloraEvent.DRAG_LEAVE, () => ({ type: "leave" })],
            ];
            return listenAll(
                events.map(([name, toPayload]) =>
                    this.listen(name, (e) => handler({ ...e, payload: toPayload(e.payload) })),
                ),
            );
        }

        async onFocusChanged(handler) {
            return listenAll([
                this.listen(VeloraEvent.WINDOW_FOCUS, (e) => handler({ ...e, payload: true })),
                this.listen(VeloraEvent.WINDOW_BLUR, (e) => handler({ ...e, payload: false })),
            ]);
        }

        async onScaleChanged(handler) {
            return this.listen(VeloraEvent.WINDOW_SCALE_FACTOR_CHANGED, (e) => {
                e.payload = {
                    scaleFactor: e.payload.scaleFactor,
                    size: new PhysicalSize(e.payload.size),
                };
                handler(e);
            });
        }

        async onThemeChanged(handler) {
            return this.listen(VeloraEvent.WINDOW_THEME_CHANGED, handler);
        }
    }

    for (const [name, command, convert] of windowLabelCommands) {
        Window.prototype[name] = async function () {
            const result = await invoke(`plugin:window|${command}`, { label: this.label });
            return convert ? convert(result) : result;
        };
    }

    for (const [name, command, convert] of windowValueCommands) {
        Window.prototype[name] = async function (value) {
            return invoke(`plugin:window|${command}`, {
                label: this.label,
                value: convert ? convert(value) : value,
            });
        };
    }

    function getCurrentWindow() {
        return new Window(internals().metadata.currentWindow.label);
    }

    async function getAllWindows() {
        const labels = await invoke("plugin:window|get_all_windows");
        return labels.map((label) => new Window(label));
    }

    async function currentMonitor() {
        return toMonitor(await invoke("plugin:window|current_monitor"));
    }

    async function primaryMonitor() {
        return toMonitor(await invoke("plugin:window|primary_monitor"));
    }

    async function availableMonitors() {
        const monitors = await invoke("plugin:window|available_monitors");
        return monitors.map(toMonitor);
    }

    async function monitorFromPoint(x, y) {
        return toMonitor(await invoke("plugin:window|monitor_from_point", { x, y }));
    }

    async function cursorPosition() {
        return new PhysicalPosition(await invoke("plugin:window|cursor_position"));
    }

    const windowApi = Object.freeze({
        CloseRequestedEvent,
        LogicalPosition,
        LogicalSize,
        PhysicalPosition,
        PhysicalSize,
        Window,
        availableMonitors,
        currentMonitor,
        cursorPosition,
        getAllWindows,
        getCurrentWindow,
        monitorFromPoint,
        primaryMonitor,
    });
