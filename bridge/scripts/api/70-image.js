
    // ---- image ------------------------------------------------------------

    // Images live in the shell; the page holds their ids.
    class Image extends Resource {
        static async new(rgba, width, height) {
            const rid = await invoke("plugin:image|new", { rgba: imageBytes(rgba), width, height });
            return new Image(rid);
        }

        static async fromBytes(bytes) {
            const rid = await invoke("plugin:image|from_bytes", { bytes: imageBytes(bytes) });
            return new Image(rid);
        }

        static async fromPath(path) {
            const rid = await invoke("plugin:image|from_path", { path });
            return new Image(rid);
        }

        async rgba() {
            return new Uint8Array(await invoke("plugin:image|rgba", { rid: this.rid }));
        }

        async size() {
            return invoke("plugin:image|size", { rid: this.rid });
        }
    }

    // Bytes go out as arrays of numbers (the request's JSON replacer converts
    // Uint8Array and ArrayBuffer); other typed arrays are viewed as bytes.
    function imageBytes(bytes) {
        if (ArrayBuffer.isView(bytes) && !(bytes instanceof Uint8Array)) {
            return new Uint8Array(bytes.buffer, bytes.byteOffset, bytes.byteLength);
        }
        return bytes;
    }

    // Where a command takes an image: an Image, its id, a path or bytes.
    function imageArgument(image) {
        if (image == null) {
            return null;
        }
        return image instanceof Resource ? image.rid : imageBytes(image);
    }

    const image = Object.freeze({ Image, transformImage: imageArgument });
