#pragma once
// terrain-sandbox-field: elevation rasters in and out of the field file.
// What the tool decides without touching a raster lives in rooms of its own,
// each readable alone: command_line.h (the command line and --help),
// import_plan.h (the scale of an import, the height conversion, the place),
// export_plan.h (what an export holds and which formats can hold it) and
// reports.h (the summaries and the objects file). This header gathers them.
// The gdal/ folder reads and writes the rasters.
//
// Nodes and pixels. A field file holds the node heights [0..200][0..200]
// (201 x 201 nodes, the corners of the 200 x 200 cells) and the cell names
// [0..199][0..199]. An import divides the part of the raster it takes into
// 201 x 201 equal squares, one per node, and gives each node the raster's
// value at its square's centre as the chosen resampling computes it; a cell
// is therefore one square's width, the distance between two node centres.
// The field's x runs west to east and its z north to south, whichever way the
// raster's rows and columns run: the signs of its geotransform say which row
// is north and which column west. An export writes one pixel per node,
// north-up, so a raster of 201 x 201 pixels comes back node for node.
//
// Place. An import of a raster with a geotransform records beside the field
// (FieldPlace, persist/field_place.h) where its nodes lie and how its heights
// were scaled; an export of such a field puts the raster back there, its
// heights readable as metres through the band's scale and offset, and names
// the field's scale in its metadata so that importing it again gives the
// same field.

#include "persist/fieldtool/command_line.h"
#include "persist/fieldtool/export_plan.h"
#include "persist/fieldtool/import_plan.h"
#include "persist/fieldtool/reports.h"
