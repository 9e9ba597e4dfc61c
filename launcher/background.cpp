// The background picture and the icon: drawn at start, so the program ships
// no image files.
#include <cairo.h>

#include <cmath>

#include "launcher/gtk_window.h"

namespace {

// Paints the launcher's background and icon with cairo into memory surfaces and hands them back as
// GdkPixbufs. Each maker creates a surface and a context, lays its shapes from back to front, then
// destroys the context. The shared helper copies the pixels into a new pixbuf and destroys the
// surface, so a maker must not touch the surface after that call. The pixbuf returned belongs to
// the caller.
GdkPixbuf* surfaceToPixbuf(cairo_surface_t* surface, int width, int height) {
  GdkPixbuf* p = gdk_pixbuf_get_from_surface(surface, 0, 0, width, height);
  cairo_surface_destroy(surface);
  return p;
}

}  // namespace

GdkPixbuf* MakeBackgroundPicture(int width, int height) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_t* cr = cairo_create(s);
  // Night over the city: a deep blue fading to near black.
  cairo_pattern_t* sky = cairo_pattern_create_linear(0, 0, 0, height);
  cairo_pattern_add_color_stop_rgb(sky, 0.0, 0.06, 0.10, 0.22);
  cairo_pattern_add_color_stop_rgb(sky, 1.0, 0.01, 0.02, 0.05);
  cairo_set_source(cr, sky);
  cairo_paint(cr);
  cairo_pattern_destroy(sky);
  // A skyline along the bottom.
  cairo_set_source_rgb(cr, 0.02, 0.03, 0.07);
  // The fixed seed makes the picture the same at every start. Buildings and windows draw from one
  // sequence, so a different number of buildings also moves the windows.
  unsigned seed = 12345;
  for (int x = 0; x < width; x += 24) {
    seed = seed * 214013u + 2531011u;
    // The low bits of such a generator repeat quickly, so the bits from 16 up are used. Heights
    // run from 40 to 159.
    int h = 40 + static_cast<int>((seed >> 16) % 120);
    cairo_rectangle(cr, x, height - h, 22, h);
  }
  cairo_fill(cr);
  // Lit windows.
  cairo_set_source_rgba(cr, 0.95, 0.80, 0.35, 0.5);
  for (int i = 0; i < 90; ++i) {
    seed = seed * 214013u + 2531011u;
    int x = static_cast<int>((seed >> 16) % static_cast<unsigned>(width));
    seed = seed * 214013u + 2531011u;
    int y = height - 20 - static_cast<int>((seed >> 16) % 120);
    cairo_rectangle(cr, x, y, 3, 4);
  }
  // A single fill covers all the rectangles gathered in the path, so overlapping windows are not
  // blended twice.
  cairo_fill(cr);
  // A searchlight beam.
  cairo_pattern_t* beam = cairo_pattern_create_linear(0, 0, width, height);
  cairo_pattern_add_color_stop_rgba(beam, 0.0, 1, 1, 1, 0.10);
  cairo_pattern_add_color_stop_rgba(beam, 1.0, 1, 1, 1, 0.0);
  cairo_move_to(cr, width * 0.85, height);
  cairo_line_to(cr, width * 0.45, 0);
  cairo_line_to(cr, width * 0.62, 0);
  cairo_close_path(cr);
  cairo_set_source(cr, beam);
  cairo_fill(cr);
  cairo_pattern_destroy(beam);
  // The title.
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, 46);
  cairo_move_to(cr, 40, 70);
  cairo_set_source_rgb(cr, 0.85, 0.12, 0.10);
  cairo_show_text(cr, "QUELLWICK 2");
  cairo_set_font_size(cr, 15);
  cairo_move_to(cr, 44, 94);
  cairo_set_source_rgb(cr, 0.75, 0.78, 0.85);
  cairo_show_text(cr, "Settings");
  cairo_destroy(cr);
  return surfaceToPixbuf(s, width, height);
}

GdkPixbuf* MakeIcon(int size) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, size, size);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgba(cr, 0, 0, 0, 0);
  cairo_paint(cr);
  // A badge: a red disc with a white ring.
  double r = size * 0.45;
  cairo_arc(cr, size / 2.0, size / 2.0, r, 0, 2 * M_PI);
  cairo_set_source_rgb(cr, 0.75, 0.10, 0.08);
  // Preserving the path lets the stroke below reuse the same circle for the ring.
  cairo_fill_preserve(cr);
  // Half of the line falls outside the circle: at size 100 the ring reaches 45 + 4 = 49 from the
  // centre, just within the square.
  cairo_set_line_width(cr, size * 0.08);
  cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
  cairo_stroke(cr);
  cairo_select_font_face(cr, "Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr, size * 0.45);
  cairo_move_to(cr, size * 0.24, size * 0.66);
  cairo_show_text(cr, "Q2");
  cairo_destroy(cr);
  return surfaceToPixbuf(s, size, size);
}
