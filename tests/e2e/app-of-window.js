// Prints the application that GNOME Shell names for each window of the
// class ARGV[0], one app id a line, as its Introspect service tells it.
// The shell answers that service only to the desktop portals, known by
// their bus names: on the test session's own bus, this takes one of them.
const {Gio, GLib} = imports.gi;

const loop = new GLib.MainLoop(null, false);
const bus = Gio.DBus.session;

function printApps() {
    const reply = bus.call_sync('org.gnome.Shell', '/org/gnome/Shell/Introspect', 'org.gnome.Shell.Introspect',
        'GetWindows', null, null, Gio.DBusCallFlags.NONE, -1, null);
    const windows = reply.deep_unpack()[0];
    for (const id in windows) {
        const wmClass = windows[id]['wm-class'];
        if (wmClass && wmClass.deep_unpack() === ARGV[0])
            print(windows[id]['app-id'].deep_unpack());
    }
}

Gio.bus_own_name_on_connection(bus, 'org.freedesktop.impl.portal.desktop.gnome', Gio.BusNameOwnerFlags.NONE,
    () => {
        try {
            printApps();
        } catch (e) {
            printerr(e.message);
        }
        loop.quit();
    },
    () => {
        printerr('another client holds the portal name');
        loop.quit();
    });
loop.run();
