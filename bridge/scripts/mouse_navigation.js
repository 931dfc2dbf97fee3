// Replays the mouse back/forward buttons into the page as DOM mouse events, so the page decides
// whether they navigate: after a "mouseup" the page did not cancel, the history moves.
(function () {
  const type = __TEMPLATE_type__;
  const init = __TEMPLATE_init__;
  const navigate = __TEMPLATE_navigate__;
  const target = document.elementFromPoint(init.clientX, init.clientY);
  if (!target) return;
  const event = new MouseEvent(type, Object.assign({}, init, {
    view: window,
    screenX: window.screenX + init.clientX,
    screenY: window.screenY + init.clientY,
    bubbles: true,
    cancelable: true,
    composed: true,
  }));
  const notCancelled = target.dispatchEvent(event);
  if (type === 'mouseup' && notCancelled && navigate) window.history[navigate]();
})();
