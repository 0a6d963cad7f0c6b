function down(%n) { return down(%n + 1); }
down(0);
for (%i = 0; ; %i++) {}
