// The number of earlier visits, read from the page's cookie.
function demoVisits() {
  var match = /(?:^|; )demo_visit=(\d+)/.exec(document.cookie);
  return match ? parseInt(match[1], 10) : 0;
}
