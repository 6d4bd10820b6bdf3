// The operator's pages ask the handset application for its message bridge with
// setupVelnoriaBridge(function (bridge) { ... }): the callback runs once the application has
// installed the bridge in the page (at once when it is there already).
function setupVelnoriaBridge(callback) {
  if (window.VelnoriaBridge) return callback(VelnoriaBridge);
  if (window.__velnoriaBridgeWaiting) return window.__velnoriaBridgeWaiting.push(callback);
  window.__velnoriaBridgeWaiting = [callback];
  var frame = document.createElement('iframe');
  frame.style.display = 'none';
  frame.src = 'velnoria-bridge://__bridge_loaded__';
  document.documentElement.appendChild(frame);
}
