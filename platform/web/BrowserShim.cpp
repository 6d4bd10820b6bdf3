/*
 * Holds the script that gives a page its browser objects. The script moves the engine's primitives
 * from the global object into a private table, then builds timers, console, location, elements and
 * document as thin layers over that table. Page scripts reach the engine only through those
 * layers: an assignment to location becomes a navigate call, a cookie write a cookieSet call, a
 * frame's address a frame call. Links and forms are read once, while the script runs, so the
 * engine must have the page's data and all primitives in place before it.
 */
#include "platform/web/BrowserShim.h"

namespace platform::web {

// The script must run once per global object and before any page script: it deletes the primitives
// it takes, so a second run would find none and fail at the first call it makes, N.links().
// Location's parts ask N.page() at each read, so they follow the page's current address. The
// navigation numbers equal UIWebViewNavigationType: 0 for a link or an assigned address, 1 for a
// form. A form's submit collects its pairs when called, so values that scripts changed in
// form.elements are the ones sent.
const std::string& browserShimSource() {
  // The raw string ends at the first parenthesis followed by JS and a quote, so the script may not
  // contain that sequence. Within it, a frame loads only once it hangs under documentElement:
  // setting src on a new IFRAME calls nothing, appending it to body calls N.frame(src), and
  // setting src again afterwards calls N.frame at once. Appending a whole subtree loads every
  // frame in it that has an address. getElementById searches elements built by scripts first, then
  // asks the engine and remembers the answer, null included, so the same id gives the same object
  // each time.
  static const std::string source = R"JS(
(function (global) {
  var N = {};
  ['timer', 'clear', 'log', 'navigate', 'frame', 'reload', 'page', 'cookieGet', 'cookieSet', 'title',
   'element', 'links', 'forms', 'userAgent', 'initialTitle'].forEach(function (name) {
    N[name] = global['__velnoria_' + name];
    delete global['__velnoria_' + name];
  });
  var LINK_CLICKED = 0, FORM_SUBMITTED = 1, OTHER = 5;

  global.window = global;
  global.self = global;
  global.top = global;
  global.parent = global;

  // ---- timers on the platform clock
  function schedule(repeat, args) {
    var fn = args[0], ms = Number(args[1]) || 0;
    return N.timer(fn, ms < 0 ? 0 : ms, repeat, Array.prototype.slice.call(args, 2));
  }
  global.setTimeout = function () { return schedule(false, arguments); };
  global.setInterval = function () { return schedule(true, arguments); };
  global.clearTimeout = global.clearInterval = function (id) { N.clear(Number(id) || 0); };

  // ---- console
  function logArguments() {
    var parts = [];
    for (var i = 0; i < arguments.length; i++) parts.push(String(arguments[i]));
    N.log(parts.join(' '));
  }
  global.console = { log: logArguments, info: logArguments, warn: logArguments, error: logArguments,
                     debug: logArguments };

  // ---- location
  function navigate(url, type) { N.navigate(String(url), type === undefined ? LINK_CLICKED : type); }
  var location = {};
  ['protocol', 'host', 'hostname', 'port', 'pathname', 'search', 'hash', 'origin'].forEach(function (key) {
    Object.defineProperty(location, key, { get: function () { return N.page()[key]; }, enumerable: true });
  });
  Object.defineProperty(location, 'href', {
    get: function () { return N.page().href; },
    set: function (url) { navigate(url); },
    enumerable: true
  });
  location.assign = function (url) { navigate(url); };
  location.replace = function (url) { navigate(url); };
  location.reload = function () { N.reload(); };
  location.toString = function () { return location.href; };
  Object.defineProperty(global, 'location', {
    get: function () { return location; },
    set: function (url) { navigate(url); }
  });

  global.navigator = { userAgent: N.userAgent, language: 'zh-CN', cookieEnabled: true };

  // ---- elements: enough for scripts that build frames and read what the page holds
  function Element(tag, attributes, text) {
    var self = this, src = '';
    this.tagName = this.nodeName = String(tag).toUpperCase();
    this.attributes = attributes || {};
    this.childNodes = this.children = [];
    this.parentNode = null;
    this.style = {};
    this.textContent = this.innerText = this.innerHTML = text || '';
    this.id = this.attributes.id || '';
    if (this.tagName === 'IFRAME') {
      src = this.attributes.src || '';
      Object.defineProperty(this, 'src', {
        get: function () { return src; },
        set: function (url) {
          src = String(url);
          if (attached(self)) N.frame(src);
        },
        enumerable: true
      });
    }
  }
  function attached(element) {
    for (var e = element; e; e = e.parentNode) if (e === documentElement) return true;
    return false;
  }
  function frameLoads(element) {
    if (element.tagName === 'IFRAME' && element.src) N.frame(element.src);
    for (var i = 0; i < element.childNodes.length; i++) frameLoads(element.childNodes[i]);
  }
  Element.prototype.setAttribute = function (name, value) {
    name = String(name).toLowerCase();
    value = String(value);
    this.attributes[name] = value;
    if (name === 'id') this.id = value;
    if (name === 'src' && this.tagName === 'IFRAME') this.src = value;
  };
  Element.prototype.getAttribute = function (name) {
    var value = this.attributes[String(name).toLowerCase()];
    return value === undefined ? null : value;
  };
  Element.prototype.appendChild = function (child) {
    if (child.parentNode) child.parentNode.removeChild(child);
    child.parentNode = this;
    this.childNodes.push(child);
    if (attached(this)) frameLoads(child);
    return child;
  };
  Element.prototype.insertBefore = function (child) { return this.appendChild(child); };
  Element.prototype.removeChild = function (child) {
    var i = this.childNodes.indexOf(child);
    if (i >= 0) this.childNodes.splice(i, 1);
    child.parentNode = null;
    return child;
  };
  Element.prototype.addEventListener = function () {};
  Element.prototype.removeEventListener = function () {};
  function find(element, id) {
    if (element.id === id) return element;
    for (var i = 0; i < element.childNodes.length; i++) {
      var found = find(element.childNodes[i], id);
      if (found) return found;
    }
    return null;
  }

  var documentElement = new Element('html');
  var head = documentElement.appendChild(new Element('head'));
  var body = documentElement.appendChild(new Element('body'));
  var fromPage = {};
  var title = N.initialTitle;

  var document = {
    documentElement: documentElement,
    head: head,
    body: body,
    readyState: 'loading',
    createElement: function (tag) { return new Element(String(tag).toLowerCase()); },
    getElementById: function (id) {
      id = String(id);
      var made = find(documentElement, id);
      if (made) return made;
      if (!fromPage.hasOwnProperty(id)) {
        var e = N.element(id);
        fromPage[id] = e ? new Element(e.tag, e.attributes, e.text) : null;
      }
      return fromPage[id];
    },
    addEventListener: function () {},
    removeEventListener: function () {}
  };
  Object.defineProperty(document, 'cookie', {
    get: function () { return N.cookieGet(); },
    set: function (line) { N.cookieSet(String(line)); },
    enumerable: true
  });
  Object.defineProperty(document, 'title', {
    get: function () { return title; },
    set: function (text) { title = String(text); N.title(title); },
    enumerable: true
  });
  Object.defineProperty(document, 'location', {
    get: function () { return location; },
    set: function (url) { navigate(url); }
  });
  document.links = N.links().map(function (link) {
    var a = new Element('a', { href: link.href, id: link.id }, link.text);
    a.href = link.href;
    a.click = function () { navigate(a.href); };
    return a;
  });
  document.forms = N.forms().map(function (f) {
    var form = new Element('form', { action: f.action, method: f.method, id: f.id, name: f.name });
    form.action = f.action;
    form.method = f.method;
    form.elements = f.fields.map(function (field) { return { name: field[0], value: field[1] }; });
    form.submit = function () {
      var pairs = form.elements.map(function (e) { return [String(e.name), String(e.value)]; });
      N.navigate(String(form.action), FORM_SUBMITTED, String(form.method), pairs);
    };
    if (f.name) document[f.name] = form;
    return form;
  });
  global.document = document;
  global.addEventListener = global.removeEventListener = function () {};
})(this);
)JS";
  // The text is built on the first call, which C++ makes thread-safe for a local static, and lives
  // until the program ends. Callers may therefore keep the reference, and repeated calls copy
  // nothing.
  return source;
}

}  // namespace platform::web
