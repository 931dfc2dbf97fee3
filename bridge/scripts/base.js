// Runs first in every page: the presence flag and the bridge object that the
// following scripts fill in. A bridge object that already exists is kept, so
// running this twice in one document does no harm.
Object.defineProperty(window, "isVelora", { value: true });
if (!window.__VELORA_INTERNALS__) {
    Object.defineProperty(window, "__VELORA_INTERNALS__", { value: { plugins: {} } });
}
