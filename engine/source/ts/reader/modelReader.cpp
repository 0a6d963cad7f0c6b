// The model reader: Assimp in a process of its own, started by TSShape::import for each model
// file, so that a file which crashes the importer or exhausts its memory ends only this process.
#include "ts/tsShapeImport.h"

int main(int argc, char** argv) {
   return TSShapeImport::runReader(argc, argv);
}
