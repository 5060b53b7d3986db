// Compiles every per-pixel kernel header with the host interface forbidden.
// A kernel that includes the host header, directly or not, fails here.
#include "settings/render_settings.h"
#include "settings/edge_scale.h"
#include "shading/cell_hit.h"
#include "shading/lattice_coords.h"
#include "shading/triangular_grid.h"
#include "shading/square.h"
#include "shading/diamond.h"
#include "shading/triangle.h"
#include "shading/hex.h"
#include "shading/locate_cell.h"
#include "shading/fill_sample.h"
