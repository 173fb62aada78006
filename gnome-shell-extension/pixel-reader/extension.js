// Reads the pixels just under the pointer for Tintovo's live swatch and magnifier.
//
// On the session bus, under the name example.quarnel.Tintovo.ShellPixels, the object
// /example/quarnel/Tintovo/ShellPixels offers example.quarnel.Tintovo.PixelReader:
//
//   ReadPixel(i x, i y) -> (y red, y green, y blue)
//   ReadArea(i x, i y) -> (i left, i top, i width, i height, ay rgb)
//
// Coordinates are the Shell's stage pixels (with mutter's default layout these are the
// monitors' physical pixels, the same as XWayland's root). ReadArea gives the part of the
// 11 x 11 square centred on (x, y) that lies on the stage, row by row, three bytes a pixel.
// Both answer only for a point within REACH pixels of where the Shell has the pointer, so
// that the rest of the screen cannot be read through them; anything else is an error.
// Pixels are painted without cursors, as the Shell's own colour picker reads them.
'use strict';

const { Gio, GLib, GdkPixbuf, Shell } = imports.gi;

const BUS_NAME = 'example.quarnel.Tintovo.ShellPixels';
const OBJECT_PATH = '/example/quarnel/Tintovo/ShellPixels';
const ERROR_PREFIX = 'example.quarnel.Tintovo.PixelReader.Error';

// How far (in stage pixels, either way) a read may be from the pointer: the reader's own
// idea of the pointer is a moment old.
const REACH = 4;
const AREA_SIDE = 11;
// Reads in flight at once, for all callers together; more are refused rather than queued,
// so a flood of calls cannot make the Shell paint without end.
const MAX_PENDING = 4;

const INTERFACE_XML = `
<node>
  <interface name="example.quarnel.Tintovo.PixelReader">
    <method name="ReadPixel">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
      <arg type="y" name="red" direction="out"/>
      <arg type="y" name="green" direction="out"/>
      <arg type="y" name="blue" direction="out"/>
    </method>
    <method name="ReadArea">
      <arg type="i" name="x" direction="in"/>
      <arg type="i" name="y" direction="in"/>
      <arg type="i" name="left" direction="out"/>
      <arg type="i" name="top" direction="out"/>
      <arg type="i" name="width" direction="out"/>
      <arg type="i" name="height" direction="out"/>
      <arg type="ay" name="rgb" direction="out"/>
    </method>
  </interface>
</node>`;

class Refusal extends Error {
    constructor(name, message) {
        super(message);
        this.dbusName = `${ERROR_PREFIX}.${name}`;
    }
}

// Throws unless (x, y) is a point of the stage within REACH of the pointer.
function checkPoint(x, y) {
    const width = global.stage.width, height = global.stage.height;
    if (!Number.isInteger(x) || !Number.isInteger(y) || x < 0 || y < 0 || x >= width ||
        y >= height)
        throw new Refusal('OutOfRange', `(${x}, ${y}) is not on the ${width} x ${height} stage`);
    const [pointerX, pointerY] = global.get_pointer();
    if (Math.abs(x - pointerX) > REACH || Math.abs(y - pointerY) > REACH)
        throw new Refusal('NotAtPointer', `(${x}, ${y}) is not within ${REACH} pixels of the pointer`);
}

function pickPixel(x, y) {
    return new Promise((resolve, reject) => {
        const screenshot = new Shell.Screenshot();
        screenshot.pick_color(x, y, (source, result) => {
            try {
                const [, colour] = screenshot.pick_color_finish(result);
                resolve([colour.red, colour.green, colour.blue]);
            } catch (error) {
                reject(error);
            }
        });
    });
}

// The stage's pixels in [left, left + width) x [top, top + height), as RGB bytes.
function readArea(left, top, width, height) {
    return new Promise((resolve, reject) => {
        const stream = Gio.MemoryOutputStream.new_resizable();
        const screenshot = new Shell.Screenshot();
        screenshot.screenshot_area(left, top, width, height, stream, (source, result) => {
            try {
                screenshot.screenshot_area_finish(result);
                stream.close(null);
                const loader = new GdkPixbuf.PixbufLoader();
                loader.write_bytes(stream.steal_as_bytes());
                loader.close();
                const pixbuf = loader.get_pixbuf();
                if (pixbuf.get_width() !== width || pixbuf.get_height() !== height)
                    throw new Error(`got ${pixbuf.get_width()} x ${pixbuf.get_height()} pixels`);
                const pixels = pixbuf.get_pixels();
                const stride = pixbuf.get_rowstride();
                const channels = pixbuf.get_n_channels();
                const rgb = new Uint8Array(width * height * 3);
                for (let row = 0; row < height; row++) {
                    for (let column = 0; column < width; column++) {
                        const from = row * stride + column * channels;
                        const to = (row * width + column) * 3;
                        rgb[to] = pixels[from];
                        rgb[to + 1] = pixels[from + 1];
                        rgb[to + 2] = pixels[from + 2];
                    }
                }
                resolve(rgb);
            } catch (error) {
                reject(error);
            }
        });
    });
}

class PixelReader {
    constructor() {
        this._pending = 0;
    }

    ReadPixelAsync([x, y], invocation) {
        this._answer(invocation, async () => {
            const [red, green, blue] = await pickPixel(x, y);
            return new GLib.Variant('(yyy)', [red, green, blue]);
        }, x, y);
    }

    ReadAreaAsync([x, y], invocation) {
        this._answer(invocation, async () => {
            const half = (AREA_SIDE - 1) / 2;
            const left = Math.max(0, x - half), top = Math.max(0, y - half);
            const right = Math.min(global.stage.width, x + half + 1);
            const bottom = Math.min(global.stage.height, y + half + 1);
            const width = right - left, height = bottom - top;
            const rgb = await readArea(left, top, width, height);
            return new GLib.Variant('(iiiiay)', [left, top, width, height, rgb]);
        }, x, y);
    }

    async _answer(invocation, read, x, y) {
        try {
            checkPoint(x, y);
            if (this._pending >= MAX_PENDING)
                throw new Refusal('Busy', `${MAX_PENDING} reads are in flight already`);
        } catch (refusal) {
            invocation.return_dbus_error(refusal.dbusName, refusal.message);
            return;
        }
        this._pending++;
        try {
            invocation.return_value(await read());
        } catch (error) {
            invocation.return_dbus_error(`${ERROR_PREFIX}.Failed`, `the Shell could not read the screen: ${error.message}`);
        } finally {
            this._pending--;
        }
    }
}

class Extension {
    enable() {
        this._exported = Gio.DBusExportedObject.wrapJSObject(INTERFACE_XML, new PixelReader());
        this._exported.export(Gio.DBus.session, OBJECT_PATH);
        this._nameId = Gio.bus_own_name_on_connection(Gio.DBus.session, BUS_NAME,
            Gio.BusNameOwnerFlags.NONE, null, null);
    }

    disable() {
        Gio.bus_unown_name(this._nameId);
        this._exported.unexport();
        this._exported = null;
        this._nameId = 0;
    }
}

function init() {
    return new Extension();
}
