// The Node build's side of the web host: a headless run yields to the event
// loop at every retrace and goes on at once.
Module['dadadoHost'] = {
  wait(refresh, wakeUp) {
    setImmediate(wakeUp);
  },
};
