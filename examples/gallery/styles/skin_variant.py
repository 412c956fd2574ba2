#!/usr/bin/env python3
"""Writes the index of a skin variant: a skin's index with the attributes of an overlay.

    skin_variant.py BASE_INDEX OVERLAY OUT_INDEX

BASE_INDEX is a skin index for `ekpack resources --index` (the built-in skin's
ekstyle.index.xml). OVERLAY is a skin definition holding only what differs:
each of its elements names the first element of the same name at the same
place in the base, and its attributes replace or join that element's. The
variant shares the base's images: every resource's file is rewritten relative
to OUT_INDEX's folder. An overlay element the base lacks is an error, so a
renamed section cannot be overlooked. Standard library only.
"""

import os
import sys
import xml.etree.ElementTree as ET


def merge(base, overlay, where):
    for key, value in overlay.attrib.items():
        base.set(key, value)
    for child in overlay:
        target = base.find(child.tag)
        if target is None:
            raise SystemExit("skin_variant: the base has no " + where + "/" + child.tag)
        merge(target, child, where + "/" + child.tag)


def main():
    if len(sys.argv) != 4:
        raise SystemExit(__doc__)
    base_path, overlay_path, out_path = (os.path.abspath(p) for p in sys.argv[1:])
    tree = ET.parse(base_path)
    root = tree.getroot()
    overlay = ET.parse(overlay_path).getroot()
    if overlay.tag != root.tag:
        raise SystemExit("skin_variant: the overlay's root is " + overlay.tag + ", not " + root.tag)
    merge(root, overlay, root.tag)
    base_folder, out_folder = os.path.dirname(base_path), os.path.dirname(out_path)
    for resource in root.iter("resource"):
        source = os.path.join(base_folder, resource.attrib["file"])
        resource.set("file", os.path.relpath(source, out_folder).replace(os.sep, "/"))
    os.makedirs(out_folder, exist_ok=True)
    tree.write(out_path, encoding="utf-8", xml_declaration=True)


if __name__ == "__main__":
    main()
