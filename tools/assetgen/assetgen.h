// The asset generator: writes the show's original content into a folder.
#pragma once

// Synthesises the samples and writes the music module (formula3.mod). Returns 0 on success.
int assetgen_music(const char *outdir);

// Renders the ten one-bit clips, the text strips and the tunnel texture. Returns 0 on success.
int assetgen_visuals(const char *outdir);
