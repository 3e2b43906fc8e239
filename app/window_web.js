// The window of the web build, as an Emscripten JS library: the page's
// canvas sized as GLUT's window, touch as the mouse, Escape's exit as the
// program's end, and three mends of Emscripten's GLUT:
//   motion     its motion callback gets the pointer's previous place, so
//              each drag step lags one event and a gesture's last is lost;
//   redisplay  a resize calls the reshape callback but draws nothing, and
//              the resized canvas stays blank;
//   presses    a press anywhere on the page starts a drag, and every
//              release reaches the mouse callback, where a desktop gives a
//              window only the motion and the release of its own presses.
// A page that sets Module.glutFaults to a list of these names before
// rope.js loads keeps those faults: the tests that prove each mend do.
// The page learns the program's state from the attributes of its root:
// data-state loading, running (from the first picture), ended or failed;
// data-frames, the pictures drawn; data-events, the input events handed on.

var LibraryRopeWindow = {
  $ropeWindow__deps: ['$GLUT', '$Browser', 'glutPostRedisplay'],
  $ropeWindow__postset: 'ropeWindow.install();',
  $ropeWindow: {
    requestedWidth: 0,
    requestedHeight: 0,
    frames: 0,
    events: 0,
    ended: false,
    // The touch gesture under way: 0 none, 1 one finger as the left
    // button, 2 two fingers as the right; -1 ended, until every finger lifts.
    touchGesture: 0,

    install: function() {
      var faults = Module['glutFaults'] || [];
      if (faults.indexOf('motion') < 0) GLUT.onMousemove = ropeWindow.onMousemove;
      if (faults.indexOf('presses') < 0) {
        var buttonDown = GLUT.onMouseButtonDown, buttonUp = GLUT.onMouseButtonUp;
        GLUT.onMouseButtonDown = function(event) {
          if (event.target == Module['canvas']) buttonDown(event);
        };
        GLUT.onMouseButtonUp = function(event) {
          if (GLUT.buttons & (1 << event['button'])) buttonUp(event);
        };
      }
      GLUT.onMousemove = ropeWindow.guarded(GLUT.onMousemove);
      GLUT.onKeydown = ropeWindow.guarded(GLUT.onKeydown);
      GLUT.onKeyup = ropeWindow.guarded(GLUT.onKeyup);
      GLUT.onMouseButtonDown = ropeWindow.guarded(GLUT.onMouseButtonDown);
      GLUT.onMouseButtonUp = ropeWindow.guarded(GLUT.onMouseButtonUp);
      GLUT.onMouseWheel = ropeWindow.guarded(GLUT.onMouseWheel);
      // Touch is this window's own, below, on every device.
      GLUT.touchHandler = function() {};
      if (faults.indexOf('redisplay') < 0) {
        Browser.resizeListeners.push(function() { _glutPostRedisplay(); });
      }
      var canvas = Module['canvas'];
      if (!canvas) return;
      ['touchstart', 'touchmove', 'touchend', 'touchcancel'].forEach(function(type) {
        canvas.addEventListener(type, ropeWindow.guarded(ropeWindow.onTouch), {passive: false});
      });
      canvas.addEventListener('contextmenu', function(event) { event.preventDefault(); });
      canvas.addEventListener('mousedown', function() { canvas.focus(); });
      window.addEventListener('resize', ropeWindow.fit);
      ropeWindow.setState('loading');
    },

    setState: function(state) {
      document.documentElement.setAttribute('data-state', state);
    },

    countEvent: function() {
      ropeWindow.events++;
      document.documentElement.setAttribute('data-events', ropeWindow.events);
    },

    // An input handler whose exit() ends the program, as on the desktop,
    // in place of an uncaught ExitStatus. Each event that it takes is
    // counted once handled.
    guarded: function(handler) {
      return function(event) {
        if (ropeWindow.ended) return;
        try {
          handler(event);
        } catch (e) {
          if (!(e instanceof ExitStatus)) throw e;
          ropeWindow.end(e.status);
        }
        ropeWindow.countEvent();
      };
    },

    // As Emscripten ends a program whose runtime it does not keep: no
    // callback runs after, not even a frame already asked for.
    end: function(status) {
      ropeWindow.ended = true;
      ABORT = true;
      window.removeEventListener('resize', ropeWindow.fit);
      ropeWindow.setState('ended');
      if (Module['onExit']) Module['onExit'](status);
    },

    // The pointer's place in the drawing buffer's pixels, as GLUT's own
    // mouse handlers take it: truncated on the way into the program.
    placeOf: function(clientX, clientY) {
      var canvas = Module['canvas'];
      var rect = canvas.getBoundingClientRect();
      return [(clientX - rect.left) * canvas.width / rect.width,
              (clientY - rect.top) * canvas.height / rect.height];
    },

    // GLUT's own, with the place that the event reports.
    onMousemove: function(event) {
      var lastX = Browser.mouseX;
      var lastY = Browser.mouseY;
      Browser.calculateMouseEvent(event);
      if (Browser.mouseX == lastX && Browser.mouseY == lastY) return;
      if (GLUT.buttons == 0 || !GLUT.motionFunc) return;
      event.preventDefault();
      GLUT.saveModifiers(event);
      {{{ makeDynCall('vii', 'GLUT.motionFunc') }}}(Browser.mouseX, Browser.mouseY);
    },

    mouse: function(button, state, place) {
      if (!GLUT.mouseFunc) return;
      {{{ makeDynCall('viiii', 'GLUT.mouseFunc') }}}(button, state, place[0], place[1]);
    },

    // One finger pulls as the left button, two turn as the right, from
    // the place between them; a gesture ends where it last was when its
    // fingers change, and a third finger ends it until every one lifts.
    onTouch: function(event) {
      event.preventDefault();
      var touches = event.touches;
      var gesture = ropeWindow.touchGesture;
      if (touches.length == 0) {
        ropeWindow.endTouch();
        ropeWindow.touchGesture = 0;
        return;
      }
      if (gesture == -1) return;
      if (touches.length > 2 || (gesture == 2 && touches.length < 2)) {
        ropeWindow.endTouch();
        ropeWindow.touchGesture = -1;
        return;
      }
      var place = ropeWindow.touchPlace(touches);
      if (gesture != touches.length) {
        ropeWindow.endTouch();
        ropeWindow.touchGesture = touches.length;
        ropeWindow.touchLast = place;
        ropeWindow.mouse(touches.length == 1 ? 0 : 2, 0 /*GLUT_DOWN*/, place);
        return;
      }
      if (event.type == 'touchmove' && GLUT.motionFunc) {
        ropeWindow.touchLast = place;
        {{{ makeDynCall('vii', 'GLUT.motionFunc') }}}(place[0], place[1]);
      }
    },

    endTouch: function() {
      var gesture = ropeWindow.touchGesture;
      if (gesture != 1 && gesture != 2) return;
      ropeWindow.touchGesture = 0;
      ropeWindow.mouse(gesture == 1 ? 0 : 2, 1 /*GLUT_UP*/, ropeWindow.touchLast);
    },

    touchLast: null,

    touchPlace: function(touches) {
      var x = 0, y = 0;
      for (var i = 0; i < touches.length; i++) {
        x += touches[i].clientX;
        y += touches[i].clientY;
      }
      return ropeWindow.placeOf(x / touches.length, y / touches.length);
    },

    // The canvas as large as the window that the program asked for, or
    // what there is of the page below its top where that is less; its
    // drawing buffer in the screen's own pixels. The size is its parent's,
    // which the page's style sheet makes the canvas fill: Emscripten takes
    // the canvas's own style size away whenever it sets the buffer's.
    fit: function() {
      var canvas = Module['canvas'];
      var frame = canvas.parentNode;
      var width = Math.max(1, Math.min(ropeWindow.requestedWidth, document.documentElement.clientWidth));
      var height = Math.max(1, Math.min(ropeWindow.requestedHeight,
                                        document.documentElement.clientHeight - frame.offsetTop));
      var ratio = window.devicePixelRatio || 1;
      frame.style.width = width + 'px';
      frame.style.height = height + 'px';
      Browser.setCanvasSize(Math.round(width * ratio), Math.round(height * ratio));
      // A new ratio, as when the page moves to another screen, is no resize.
      if (ropeWindow.ratioQuery) ropeWindow.ratioQuery.removeEventListener('change', ropeWindow.fit);
      ropeWindow.ratioQuery = window.matchMedia('(resolution: ' + ratio + 'dppx)');
      ropeWindow.ratioQuery.addEventListener('change', ropeWindow.fit);
    },

    ratioQuery: null,
  },

  glutInit__deps: LibraryManager.library['glutInit__deps'].concat(['$ropeWindow']),

  glutInitWindowSize__deps: ['$ropeWindow'],
  glutInitWindowSize: function(width, height) {
    GLUT.initWindowWidth = ropeWindow.requestedWidth = width;
    GLUT.initWindowHeight = ropeWindow.requestedHeight = height;
    ropeWindow.fit();
  },

  // The window's title names the page. Without WebGL the program goes
  // no further, and the page says why.
  ropeCreateWindow: LibraryManager.library['glutCreateWindow'],
  ropeCreateWindow__deps: LibraryManager.library['glutCreateWindow__deps'],
  glutCreateWindow__deps: ['ropeCreateWindow', '$ropeWindow'],
  glutCreateWindow: function(name) {
    document.title = UTF8ToString(name);
    var help = document.getElementById('help');
    if (help) help.textContent = document.title;
    var window = _ropeCreateWindow(name);
    if (window) return window;
    if (Module['onAbort']) Module['onAbort']('this browser gives the page no WebGL');
    ropeWindow.setState('failed');
    throw 'unwind';
  },

  glutSwapBuffers__deps: ['$ropeWindow'],
  glutSwapBuffers: function() {
    ropeWindow.frames++;
    document.documentElement.setAttribute('data-frames', ropeWindow.frames);
    if (ropeWindow.frames == 1) ropeWindow.setState('running');
  },
};

mergeInto(LibraryManager.library, LibraryRopeWindow);
