// The shell wraps this script in its own function scope.
// Drag regions: a left press on an element marked with data-velora-drag-region
// moves the window (single click) or toggles maximisation (double click).
const dragAttribute = "data-velora-drag-region";
const clickableTags = new Set(["A", "BUTTON", "INPUT", "SELECT", "TEXTAREA", "LABEL", "SUMMARY"]);
const clickableRoles = new Set([
    "button",
    "link",
    "menuitem",
    "tab",
    "checkbox",
    "radio",
    "switch",
    "option",
]);

function isClickable(element) {
    if (clickableTags.has(element.tagName)) {
        return true;
    }
    const editable = element.getAttribute("contenteditable");
    if (editable !== null && editable !== "false") {
        return true;
    }
    const tabindex = element.getAttribute("tabindex");
    if (tabindex !== null && tabindex !== "-1") {
        return true;
    }
    return clickableRoles.has(element.getAttribute("role"));
}

// Walks from the target outwards. "deep" marks a whole subtree; an empty value
// or "true" marks only the element itself; a clickable element in between
// (a button inside a title bar) keeps its clicks.
function isDragRegion(path) {
    for (let i = 0; i < path.length; i++) {
        const element = path[i];
        if (!(element instanceof HTMLElement)) {
            continue;
        }
        const value = element.getAttribute(dragAttribute);
        if (value === null) {
            if (isClickable(element)) {
                return false;
            }
            continue;
        }
        if (value === "deep") {
            return true;
        }
        if (value === "" || value === "true") {
            return i === 0;
        }
        // "false", and any value this script does not know, ends the walk.
        return false;
    }
    return false;
}

document.addEventListener("mousedown", (event) => {
    if (event.button !== 0 || (event.detail !== 1 && event.detail !== 2)) {
        return;
    }
    if (!isDragRegion(event.composedPath())) {
        return;
    }
    event.preventDefault();
    event.stopImmediatePropagation();
    const cmd =
        event.detail === 2 ? "plugin:window|internal_toggle_maximize" : "plugin:window|start_dragging";
    window.__VELORA_INTERNALS__.invoke(cmd);
});
