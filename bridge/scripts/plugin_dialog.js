// The shell wraps this script in its own function scope.
// alert and confirm open the shell's message dialog instead of the engine's.
// alert does not wait for the dialog; confirm returns a promise, so a page
// that expects a boolean sees a truthy value.
window.alert = function (message) {
    window.__VELORA_INTERNALS__.invoke("plugin:dialog|message", { message: message.toString() });
};

window.confirm = async function (message) {
    return window.__VELORA_INTERNALS__.invoke("plugin:dialog|confirm", {
        message: message.toString(),
    });
};
