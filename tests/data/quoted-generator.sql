-- A table and a generator whose names only quotes can spell, the generator
-- tied by a trigger and behind the key stored.
CREATE TABLE "Pedido ' X" (ID INTEGER NOT NULL PRIMARY KEY);
CREATE GENERATOR "gen ' x]";
SET TERM ^;
CREATE TRIGGER T_PEDIDO_X FOR "Pedido ' X" BEFORE INSERT AS
BEGIN
  IF (NEW.ID IS NULL) THEN NEW.ID = GEN_ID("gen ' x]", 1);
END^
SET TERM ;^
INSERT INTO "Pedido ' X" (ID) VALUES (7);
