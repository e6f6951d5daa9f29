// The asset generator: draws and synthesises the show's content (music, clips, text strips,
// texture, icon) and writes it into a folder.
#pragma once

// Synthesises the samples and writes the music module (formula3.mod). Returns 0 on success.
int assetgen_music(const char *outdir);

// Renders the ten one-bit clips, the text strips and the tunnel texture. Returns 0 on success.
int assetgen_visuals(const char *outdir);

// Draws the program's icon: nitrate-SIZE.png for the icon theme sizes and nitrate.xpm.
// Returns 0 on success. Not part of "all": the icon is packaging, not show content.
int assetgen_icon(const char *outdir);
